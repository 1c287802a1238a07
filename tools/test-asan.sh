#!/usr/bin/env bash
# Builds everything in build-asan with AddressSanitizer and UndefinedBehaviorSanitizer (the GUI
# and its tests too when Qt is installed) and runs the whole test suite; the first report of
# either sanitizer fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

gui=OFF
dpkg-query -W -f='${Status}' qt6-base-dev 2>/dev/null | grep -q "install ok installed" && gui=ON

cmake -S . -B build-asan -DKESTREL_SANITIZE=address -DKESTREL_WERROR=ON -DKESTREL_GUI="$gui"
cmake --build build-asan -j"$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir build-asan --output-on-failure
