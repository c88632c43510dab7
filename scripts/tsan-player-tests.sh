#!/usr/bin/env bash
# Builds the player tests with ThreadSanitizer in a tree of their own (build-tsan, only the targets
# they need) and runs them. For developers, by hand after a change to the player's threads; not
# part of ./test (the run is slow, and it is the races of our own code it is meant to find). The
# media the tests make are shared with the ordinary tree (build/fixtures).
#   scripts/tsan-player-tests.sh                 all player tests
#   scripts/tsan-player-tests.sh 'PlayerScrub*'  a gtest filter
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
tree="$root/build-tsan"
filter="${1:-*}"

cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DMARVO_SANITIZE=thread -DMARVO_WERROR=OFF \
  -DMARVO_FIXTURE_DIR="$root/build/fixtures" >/dev/null
cmake --build "$tree" --target player_tests -- -j2

# The media libraries and SDL are not instrumented: what TSan sees of their own threads (the
# codecs' frame threads, SDL's audio and timer threads) through its interceptors is no race of ours.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1:history_size=4"
export SDL_AUDIODRIVER=dummy
export MARVO_TEST_FIXTURES="$root/build/fixtures"
mkdir -p "$MARVO_TEST_FIXTURES"
"$tree/bin/player_tests" --gtest_filter="$filter"
