#pragma once

#include <vector>

#include "medialib/AvPtr.h"

namespace marvo {

// A picture of the format and size with buffers of its own; null when no memory was left or the size
// is empty.
TFramePtr MakePicture(AVPixelFormat format, int width, int height);

// A new frame of the same format and size (pictures) or sample count, rate and layout (sound), with
// buffers of its own and its properties; the content is not copied. Null when no memory was left.
TFramePtr MakeFrameLike(const AVFrame *frame);

// Gives the frame buffers of its own for a picture or a block of sound that is about to be written
// whole. A buffer still shared (an encoder or the encoding thread holds the previous picture) is
// left to the others and a new one of the same format and size is taken, without the copy of the
// old content that av_frame_make_writable would make. The frame's properties stay. False when no
// memory was left.
bool MakeWritableForOverwrite(AVFrame *frame);

// The same for a stream of pictures written one after the other into one frame: a picture still
// shared is set aside, and a set-aside one of the same shape that nobody holds any more is taken
// back. A few buffers then serve the whole stream, where a new one for every picture would cost an
// allocation and the system's clearing of its fresh pages (large pictures are mapped anew each time).
class TPictureRecycler {
 public:
  // Makes `frame` writable as MakeWritableForOverwrite does; its properties stay. False when no
  // memory was left.
  bool MakeWritable(TFramePtr &frame);

 private:
  static constexpr size_t MaxSpares = 4;
  std::vector<TFramePtr> FSpares;
};

}  // namespace marvo
