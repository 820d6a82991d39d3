#!/usr/bin/env bash
# Builds the platform, engine, config, app, program and session suites, and the nkf oracle
# over the man-page corpus, with AddressSanitizer and UndefinedBehaviorSanitizer (MOJ_SANITIZE)
# into build-asan/ and runs them; then the engine, session and oracle suites, where the engine's
# reader, writer and flushing threads run, with ThreadSanitizer (MOJ_SANITIZE_THREAD) into
# build-tsan/. Exits non-zero on any test failure or sanitizer report. The Qt controls suite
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

# ThreadSanitizer: optimised, since the oracle converts the whole corpus under it.
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
thread_build=build-tsan
thread_suites=(moj_engine_tests moj_session_tests moj_oracle_tests)
cmake -S . -B "$thread_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOJ_BUILD_BENCH=OFF -DMOJ_SANITIZE_THREAD=ON \
  -DMOJ_WERROR="$werror"
cmake --build "$thread_build" -j "$(nproc)" --target "${thread_suites[@]}"
thread_labels=$(IFS='|'; echo "${thread_suites[*]}")
# Left out: the runs that a signal ends at a chosen call. ThreadSanitizer runs a signal's handler
# only when the thread that took it reaches a call it watches, so those runs do not end where
# they are made to (as before the engine had threads of its own).
ctest --test-dir "$thread_build" --output-on-failure -j "$(nproc)" -L "^($thread_labels)\$" -E '^Interrupted' \
  --no-tests=error
