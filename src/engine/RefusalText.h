#pragma once

// The plain words for a stream that its encoder or its container refused: which stream of the
// source it is, the reason as the encoder's and the container's own lists tell it, and what the
// user can choose instead.

#include <string>
#include <vector>

#include "engine/TranscodeState.h"

namespace marvo {

// What an encoder was asked for, taken before it is opened: a failed open clears some of it.
struct TEncoderRequest {
  AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
  int SampleRate = 0;
  int Channels = 0;
  std::string Layout;  // the channel layout's name
  int Width = 0, Height = 0;
  AVRational TimeBase = {0, 1};
  AVRational FrameRate = {0, 1};
  int64_t BitRate = 0;
};
TEncoderRequest EncoderRequestOf(const AVCodecContext &c);

// An encoder that did not open for `ost`.
std::string EncoderRefusalText(const TTranscodeTables &tables, const TOutputStreamState &ost, const AVCodec *encoder,
                               const TEncoderRequest &asked);

// A container that did not write its header for output file `fileIndex`.
std::string HeaderRefusalText(const TTranscodeTables &tables, const TOutputFile &file, int fileIndex);

}  // namespace marvo
