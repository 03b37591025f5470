#!/usr/bin/env bash
# Builds the module (and, with VHC_BUILD_TESTS=ON in the environment, the C++
# tests in the same tree) and installs the module into .venv.
source "$(dirname "$0")/env.sh"
python -m pip install -q --no-build-isolation \
  -Cbuild-dir=build/release \
  -Ccmake.define.VHC_BUILD_TESTS="${VHC_BUILD_TESTS:-OFF}" \
  -Ccmake.define.VHC_BUILD_BENCH="${VHC_BUILD_BENCH:-OFF}" \
  .
