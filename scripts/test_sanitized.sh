#!/usr/bin/env bash
# Builds the platform, engine, config, app, program and session suites, and the nkf oracle
# over the man-page corpus, with AddressSanitizer and UndefinedBehaviorSanitizer (MOJ_SANITIZE)
# into build-asan/ and runs them. Exits non-zero on any test failure or sanitizer report. The Qt controls suite
# is left out (Qt is not instrumented).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
suites=(moj_platform_tests moj_engine_tests moj_config_tests moj_app_tests moj_program_tests moj_session_tests
        moj_oracle_tests)

scripts/setup.sh --packages-only

# Every report aborts with its stack; an abort, not an exit code, so a report in a test's child
# process cannot pass for the child's own result. Set before building: discovery runs the binaries.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=2
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:report_error_type=1
export LSAN_OPTIONS=print_suppressions=0

# Debug (-O0): nothing optimised away from the checks, and it compiles faster than -O2.
# Warnings stop the build under CI: .ci/run sets MOJ_WERROR=ON, and CI=true does the same.
werror=${MOJ_WERROR:-OFF}
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOJ_BUILD_BENCH=OFF -DMOJ_SANITIZE=ON -DMOJ_WERROR="$werror"
cmake --build "$build" -j "$(nproc)" --target "${suites[@]}"

labels=$(IFS='|'; echo "${suites[*]}")
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L "^($labels)\$" --no-tests=error
