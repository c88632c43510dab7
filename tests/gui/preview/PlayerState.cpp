/*
 * Forwards each query straight to the player, whose full type is needed here but not by callers.
 */
#include "PlayerState.h"

#include "player/FFPlayer.h"

namespace marvo::test {

bool IsPlaying(const TFFPlayer &player) {
  return player.Playing();
}

bool IsPaused(const TFFPlayer &player) {
  return player.Paused();
}

// In microseconds, so 1200000 is 1.2 s.
int64_t LastPosition(const TFFPlayer &player) {
  return player.LastPosition();
}

// The player's name is decoded as UTF-8.
QString PlayingFile(const TFFPlayer &player) {
  return QString::fromStdString(player.FileName());
}

}  // namespace marvo::test
