#pragma once

// The player's own event and state types, shared by the component and its owners.

#include <cstdint>
#include <functional>
#include <string>

namespace marvo {

class TFFPlayer;

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TLogType { ltInfo, ltError };

// Fired in the main thread when an open succeeds, just before OnOpenFinished, before the
// playback's threads show anything. What the handler
// stores in AScreenWidth and AScreenHeight becomes the display area (0 = the video's own size).
using TFileOpenEvent = std::function<void(TFFPlayer &Sender, int64_t ADuration, int AFrameWidth, int AFrameHeight,
                                          int &AScreenWidth, int &AScreenHeight)>;
// Fired in the main thread.
using TPlayerLogEvent = std::function<void(TFFPlayer &Sender, TLogType AType, const std::string &AMsg)>;
// Fired outside the main thread for psPlay, psEnd and psStop, in the main thread for psPause and
// psResume: handlers must be safe in any thread.
using TPlayStateEvent = std::function<void(TFFPlayer &Sender, TPlayState AState)>;
// Fired in the main thread when an open that Open started has ended: AOpened true when the file
// plays now, false with the reason in LastErrorMessage (or logged). An open that Stop, another
// Open or the player's end cancelled fires nothing.
using TOpenFinishedEvent = std::function<void(TFFPlayer &Sender, bool AOpened)>;
// Fired in the main thread when part of the file cannot be shown while the rest plays on (damaged
// pictures, a damaged cover, a subtitle file that is not text), or when the file is not what its
// name says: AMsg tells the user why, in a line of its own.
using TPlayerStatusEvent = std::function<void(TFFPlayer &Sender, const std::string &AMsg)>;
// Fired in the main thread; APTS in microseconds from the start of the file.
using TPositionEvent = std::function<void(TFFPlayer &Sender, int64_t APTS)>;

}  // namespace marvo
