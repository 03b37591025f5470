"""Shared fixtures for the Python tests."""
import json
import os
import shutil
import subprocess
import sys

import pytest

import vantrel_harness_client

# Preloaded into a child interpreter, this getentropy wins over the C
# library's, so the module's identifiers find no random bytes.  The
# interpreter itself seeds from getrandom and starts as usual.
FAILING_GETENTROPY = r"""
#include <errno.h>
#include <stddef.h>
int getentropy(void *buf, size_t len) {
  (void)buf;
  (void)len;
  errno = EIO;
  return -1;
}
"""

# Evaluates each argument with the module's names in scope; prints, per
# expression, ["ok", str(value)] or [exception class name, message].
OUTCOMES = r"""
import json, sys
import vantrel_harness_client as vhc
names = dict(vars(vhc))
out = []
for expr in sys.argv[1:]:
    try:
        out.append(["ok", str(eval(expr, names))])
    except BaseException as exc:
        out.append([type(exc).__name__, str(exc)])
print(json.dumps(out))
"""


@pytest.fixture(scope="session")
def vhc():
    return vantrel_harness_client


@pytest.fixture(scope="session")
def hooks():
    """The module's private test hooks and sample classes."""
    return vantrel_harness_client._testing


@pytest.fixture(scope="session")
def without_entropy(tmp_path_factory):
    """outcomes(*expressions): what each expression gives in a fresh
    interpreter whose getentropy always fails with EIO."""
    cc = shutil.which("cc")
    if not cc:
        pytest.skip("no C compiler for the failing getentropy")
    where = tmp_path_factory.mktemp("entropy")
    (where / "getentropy.c").write_text(FAILING_GETENTROPY)
    library = where / "libgetentropy.so"
    subprocess.run([cc, "-shared", "-fPIC", "-o", str(library), str(where / "getentropy.c")], check=True, timeout=120)
    preload = os.pathsep.join(filter(None, [str(library), os.environ.get("LD_PRELOAD")]))

    def outcomes(*expressions):
        child = subprocess.run([sys.executable, "-c", OUTCOMES, *expressions], env=dict(os.environ, LD_PRELOAD=preload),
                               capture_output=True, text=True, timeout=60)
        assert child.returncode == 0, child.stderr
        return [tuple(o) for o in json.loads(child.stdout)]
    return outcomes


@pytest.fixture(scope="session")
def panic_type():
    """The class of the panic exception, caught from a deliberate fault."""
    try:
        vantrel_harness_client._testing.fault("probe")
    except BaseException as exc:  # noqa: BLE001 - that is the point
        return type(exc)
    raise AssertionError("fault() did not raise")
