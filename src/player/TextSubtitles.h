#pragma once

// Text subtitles (SRT, ASS/SSA) drawn by libass onto the picture after it has been fitted to the
// panel, so the letters are as sharp as the panel allows rather than scaled with the picture.
//
// Threads: Start before the playback's threads run (the read thread while it opens the file);
// AddEvent from the subtitle decoder thread (or the read thread for a subtitle file); Draw from the
// event thread. The track is shared between them and guarded by one lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "player/DisplayPicture.h"

namespace marvo {

class TTextSubtitles {
 public:
  TTextSubtitles();
  ~TTextSubtitles();
  TTextSubtitles(const TTextSubtitles &) = delete;
  TTextSubtitles &operator=(const TTextSubtitles &) = delete;

  // Starts a track with the decoder's ASS header (its styles and play resolution). False when
  // libass cannot start; the subtitles are then left out.
  bool Start(const uint8_t *header, int headerSize);
  bool Started() const;
  // One dialogue line as the libraries' text decoders hand it out ("ReadOrder,Layer,Style,...").
  // A line seen before (a seek reads it again) is kept once.
  void AddEvent(const char *dialogue, int64_t startMs, int64_t durationMs);
  int EventCount() const;
  // Draws what shows at `timeMs` over `picture`, the video picture fitted to the panel; the video's
  // own size places the subtitles as the file laid them out.
  void Draw(TDisplayPicture &picture, int videoWidth, int videoHeight, int64_t timeMs);

 private:
  struct TImpl;
  mutable std::mutex FLock;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace marvo
