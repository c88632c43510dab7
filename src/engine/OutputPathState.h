#pragma once

// What the video and audio output paths keep per output stream during a run, besides the fields
// of the per-run record that setup fills.

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/FrameSlots.h"
#include "engine/LoudnessFilter.h"
#include "engine/PictureGeometry.h"
#include "medialib/AvPtr.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

struct TVideoPathState {
  // The picture handed to the encoder: a reference to the final picture's buffers with the
  // encoder's settings (time, interlacing, quality), reused for every emitted picture.
  TFramePtr EncodePicture;
  TPadPainter PadPainter;  // the pad colour in the encoder's format, made on the first padded picture
  // Pictures that arrive in another size or format than the stream announced are converted back.
  TSwsPtr ConformScaler;
  TFramePtr Conformed;
  // Buffers for the conformed and the scaled or padded pictures, which the held picture or the
  // encoder may still refer to when the next one is written.
  TPictureRecycler ConformedBuffers;
  TPictureRecycler ResampledBuffers;
  // With synchronisation a picture waits in EncodePicture for the next one: each output frame
  // shows the picture on screen at its instant (the latest that began by then, to within half a
  // frame), and only the next picture's time tells how many frames that is (or that it is none).
  bool Holding = false;
  int64_t HeldSlot = 0;     // the output frame nearest to the picture's time
  int64_t HeldEndSlot = 0;  // the output frame nearest to its end
  int HeldHookFrame = 0;
  // The output frames the pictures take, and how far (in the muxer's time base) the output's
  // stamps are moved so that the frames keep the pictures' own times.
  TFrameSlots Slots;
  int64_t StampOffset = 0;
};

struct TAudioPathState {
  // The input the resampler was made for; a change of the decoder's layout or rate remakes it.
  int ResamplerChannels = 0;
  int ResamplerRate = 0;
  // Converted samples in the encoder's format and layout, then the frames handed to the encoder.
  TFramePtr Converted;
  TFramePtr EncoderFrame;
  std::vector<uint8_t> Silence;  // silence followed by the input block when the output lags behind
  // Where the sound of a file that cannot say its encoder's delay starts (EncoderDelay.cpp), in
  // samples at the output rate: > 0 are left out at the start of the input, < 0 are silence before
  // it. Used up by the first blocks.
  int64_t StartAdjustment = 0;
  int64_t StartSkipLeft = 0;  // input samples still to leave out, once the adjustment is taken up
  // The interleaved format the decoded sound reaches this stream in: signed 16-bit, or signed
  // 32-bit for a lossless encoder fed by a source deeper than 16 bits (EncoderSoundLimits.cpp).
  AVSampleFormat HandOver = AV_SAMPLE_FMT_S16;
  // The loudness filter, made on the first block when the engine asks for one, and how far behind
  // the input's clock (in seconds) the block now leaving it starts.
  TLoudnessFilter Loudness;
  double FilterLag = 0;
};

}  // namespace marvo
