#!/usr/bin/env bash
# Builds the logic and its unit and link tests in build-tsan with ThreadSanitizer and runs them;
# the first data race or lock-order report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -DKESTREL_SANITIZE=thread -DKESTREL_WERROR=ON -DKESTREL_GUI=OFF \
  -DKESTREL_BENCH=OFF
cmake --build build-tsan -j"$(nproc)"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build-tsan --output-on-failure
