#pragma once

// What a player is doing, for tests whose files also see the conversion component: the two
// components' event types share names, so one file cannot include both.

#include <QString>
#include <cstdint>

namespace marvo {
class TFFPlayer;
}

namespace marvo::test {

bool IsPlaying(const TFFPlayer &player);
bool IsPaused(const TFFPlayer &player);
int64_t LastPosition(const TFFPlayer &player);
QString PlayingFile(const TFFPlayer &player);

}  // namespace marvo::test
