#pragma once

// Pictures as a player shows them. Phones store a portrait video as landscape pictures and put a
// display matrix into the stream that tells players how to turn them; whoever decodes such a
// stream's pictures for people to see (a conversion, a preview) turns them the same way. Only
// quarter turns and mirror images are made: a matrix for any other angle is taken as the nearest
// quarter turn.

#include <array>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/buffer.h>
}

#include "medialib/AvPtr.h"

namespace marvo {

// How the stored picture is turned for display. A displayed pixel (x, y) comes from the stored
// pixel at column x', row y', where with Transpose x' runs with y and y' with x, and each of them
// counts from the far edge when the displayed axis it follows is mirrored.
struct TPictureTurn {
  bool Transpose = false;  // a quarter turn: the stored rows become the displayed columns
  bool MirrorX = false;    // the displayed columns run against the stored direction they follow
  bool MirrorY = false;    // the same for the displayed rows
  int Rotation = 0;        // the turn's rotation clockwise: 0, 90, 180 or 270 degrees

  bool None() const { return !Transpose && !MirrorX && !MirrorY; }
  // The displayed size of a stored width x height picture (and the same for its sample aspect).
  int DisplayedWidth(int width, int height) const { return Transpose ? height : width; }
  int DisplayedHeight(int width, int height) const { return Transpose ? width : height; }
  AVRational DisplayedSampleAspect(AVRational aspect) const;

  // The turn a display matrix asks for (ISO 14496-12 layout, as libavutil keeps it).
  static TPictureTurn OfMatrix(const int32_t matrix[9]);
  // The turn of a stream's display matrix; none when the stream has none.
  static TPictureTurn OfStream(const AVStream *stream);
};

// Turns decoded pictures. Each turned picture gets buffers of its own from pools kept between
// pictures, so an encoder may keep it (B-frames) while the next one is made.
class TPictureTurner {
 public:
  // The picture as displayed: same pixel format, the displayed size, the picture's properties
  // (time, interlacing, ...). Valid until the next call. The picture itself when `turn` is none;
  // nullptr when no memory was left or the format cannot be converted.
  AVFrame *Turn(AVFrame *picture, const TPictureTurn &turn);

 private:
  struct TPoolDeleter {
    void operator()(AVBufferPool *pool) const { av_buffer_pool_uninit(&pool); }
  };
  using TPoolPtr = std::unique_ptr<AVBufferPool, TPoolDeleter>;

  bool TurnInto(const AVFrame &picture, const TPictureTurn &turn);
  bool PreparePools(AVPixelFormat format, int width, int height);
  // FTurned with fresh buffers from the pools for a picture of this format and size.
  AVFrame *PooledPicture(AVPixelFormat format, int width, int height);
  // Formats whose planes cannot be turned as they are (chroma halved in one direction only, bits
  // packed across bytes) go through a format that can, and back.
  AVFrame *TurnThroughWorkFormat(AVFrame *picture, const TPictureTurn &turn);

  TFramePtr FTurned;
  std::array<TPoolPtr, 4> FPools;
  std::array<int, 4> FLineSizes{};
  AVPixelFormat FPoolFormat = AV_PIX_FMT_NONE;
  int FPoolWidth = 0;
  int FPoolHeight = 0;
  // The detour of TurnThroughWorkFormat.
  TFramePtr FWork;
  TSwsPtr FToWork;
  TSwsPtr FFromWork;
  std::unique_ptr<TPictureTurner> FWorkTurner;
};

}  // namespace marvo
