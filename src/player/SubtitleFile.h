#pragma once

// Text subtitles for the player: the lines the libraries' text decoders hand out, and a subtitle
// file lying beside the video under the same name.

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "player/TextSubtitles.h"

namespace marvo {

// The stream's subtitles are text (SRT, ASS/SSA, WebVTT, ...), not pictures.
bool IsTextSubtitleCodec(AVCodecID id);

// Adds the text lines of one decoded subtitle; `packet` gives its time (in `timeBase`) and, when the
// subtitle itself does not say, its length. `offsetMs` moves it onto the video's time line.
void AddTextSubtitle(TTextSubtitles &subtitles, const AVSubtitle &subtitle, const AVPacket &packet, AVRational timeBase,
                     int64_t offsetMs);

// "movie.srt", "movie.ass" or "movie.ssa" (also in capitals) beside "movie.mkv"; "" when none.
std::string FindSubtitleFile(const std::string &videoFile);

// Reads every line of a subtitle file into `subtitles` (started here). False, with a reason for the
// user, when the file holds no text subtitles.
bool LoadSubtitleFile(const std::string &path, int64_t offsetMs, TTextSubtitles &subtitles, std::string &reason);

}  // namespace marvo
