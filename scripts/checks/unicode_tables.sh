#!/usr/bin/env bash
# The committed Unicode tables must be exactly what the generator makes from
# the character database.  VHC_UNICODE_DATA names the database folder when it
# is not in shared/ beside the checkout.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
data="${VHC_UNICODE_DATA:-}"
if [ -z "$data" ]; then
  for d in "$ROOT/../shared/unicode-17.0" /work/shared/unicode-17.0; do
    [ -d "$d" ] && { data="$d"; break; }
  done
fi
# The tables are committed, so a checkout without the database still builds;
# the check just has nothing to compare against.
[ -n "$data" ] && [ -d "$data" ] || { echo "unicode_tables: character database not found (set VHC_UNICODE_DATA); skipped"; exit 0; }
tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT
py=python3.12
"$py" -c '' 2>/dev/null || py=python3  # the generator needs no more than a standard Python 3
"$py" "$ROOT/tools/gen_unicode_tables.py" "$data" "$tmp"
if ! diff -q "$ROOT/src/text/unicode_tables.inc" "$tmp" >/dev/null; then
  echo "src/text/unicode_tables.inc is stale: run tools/gen_unicode_tables.py $data src/text/unicode_tables.inc" >&2
  exit 1
fi
echo "unicode tables up to date"
