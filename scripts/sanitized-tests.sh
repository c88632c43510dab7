#!/usr/bin/env bash
# Builds the window, dialog, preview, batch, player, window-shape, signal and one-window test
# programs and the monkey test with AddressSanitizer and UndefinedBehaviorSanitizer in a tree of their own (build-asan, only the
# targets these programs need) and runs them. Called by ./test after the ordinary tests; the media
# the tests make are shared with the ordinary tree (build/fixtures). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
tree="$root/build-asan"
targets=(player_tests dialogs_tests mainwindow_tests preview_tests batchwindow_tests window_lifetimes_tests monkey_tests
  window_shape_tests signalwindow_tests onewindow_tests watchwindow_tests queuewindow_tests)

# -O1 keeps the sanitized build and run reasonably quick; warnings are the ordinary tree's business.
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DMARVO_SANITIZE=address,undefined -DMARVO_WERROR=OFF \
  -DMARVO_FIXTURE_DIR="$root/build/fixtures" >/dev/null
cmake --build "$tree" --target "${targets[@]}"

# Leaks are not looked for: the system's libraries (fontconfig, the GL and sound drivers) keep
# what they load until the process ends, which is no fault of ours.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
regex="^($(IFS='|'; echo "${targets[*]}"))\$"
cd "$tree"
ctest --output-on-failure -j "$(nproc)" -R "$regex"
