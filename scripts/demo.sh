#!/usr/bin/env bash
# The main job: build the module and run the quickstart example.
source "$(dirname "$0")/env.sh"
"$ROOT/scripts/build.sh"
python examples/quickstart.py
