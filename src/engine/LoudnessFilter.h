#pragma once

// The sound of one output stream brought to a loudness by libavfilter's `loudnorm`, fed and read in
// the audio path's interleaved hand-over format at the decoder's own rate and layout. The filter
// looks ahead when it cannot scale linearly, so it may hold samples back; Held() says how many,
// and Flush() hands them over at the end.

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "medialib/AvPtr.h"

struct AVFilterContext;

namespace marvo {

class TLoudnessFilter {
 public:
  // Interleaved samples coming out of the filter: `count` samples per channel.
  using TSink = std::function<void(const uint8_t *samples, int count)>;

  // False when the graph cannot be made (a bad argument, a format the filter cannot take).
  bool Open(const std::string &arguments, AVSampleFormat format, const AVChannelLayout &layout, int rate);
  bool Matches(const AVChannelLayout &layout, int rate) const;
  // False when the filter refuses the samples.
  bool Filter(const uint8_t *samples, int count, const TSink &sink);
  bool Flush(const TSink &sink);
  int64_t Held() const { return FFed - FReturned; }  // samples per channel fed but not yet returned

 private:
  bool Drain(const TSink &sink);

  TFilterGraphPtr FGraph;
  AVFilterContext *FSource = nullptr;
  AVFilterContext *FSink = nullptr;
  TFramePtr FIn;
  TFramePtr FOut;
  AVSampleFormat FFormat = AV_SAMPLE_FMT_NONE;
  int FChannels = 0;
  int FRate = 0;
  uint64_t FMask = 0;
  std::string FLayoutText;
  int64_t FFed = 0;
  int64_t FReturned = 0;
};

}  // namespace marvo
