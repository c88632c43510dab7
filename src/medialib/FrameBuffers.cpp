/*
 * Allocates reference-counted frames and replaces a shared frame's buffers before it is
 * overwritten. MakeFrameLike supplies the replacement both for MakeWritableForOverwrite and for
 * TPictureRecycler, which first looks for a free spare.
 */
#include "medialib/FrameBuffers.h"

#include <utility>

namespace marvo {

TFramePtr MakePicture(AVPixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  TFramePtr picture = MakeFrame();
  if (!picture) return nullptr;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  return picture;
}

TFramePtr MakeFrameLike(const AVFrame *frame) {
  TFramePtr made = MakeFrame();
  if (!made) return nullptr;
  made->format = frame->format;
  made->width = frame->width;
  made->height = frame->height;
  made->nb_samples = frame->nb_samples;
  made->sample_rate = frame->sample_rate;
  // The layout has to be copied before the buffers are allocated, because the size of sound
  // buffers depends on it.
  if (av_channel_layout_copy(&made->ch_layout, &frame->ch_layout) < 0 || av_frame_get_buffer(made.get(), 0) < 0 ||
      av_frame_copy_props(made.get(), frame) < 0)
    return nullptr;
  return made;
}

bool MakeWritableForOverwrite(AVFrame *frame) {
  if (av_frame_is_writable(frame)) return true;
  TFramePtr fresh = MakeFrameLike(frame);
  if (!fresh) return false;
  av_frame_unref(frame);
  // The move does not release what the target held, hence the unref before it. The caller's
  // AVFrame pointer stays valid.
  av_frame_move_ref(frame, fresh.get());
  return true;
}

bool TPictureRecycler::MakeWritable(TFramePtr &frame) {
  if (av_frame_is_writable(frame.get())) return true;
  for (TFramePtr &spare : FSpares) {
    if (spare->format == frame->format && spare->width == frame->width && spare->height == frame->height &&
        av_frame_is_writable(spare.get())) {
      // The spare still carries the properties of an older picture. They are replaced before the
      // swap, which changes the AVFrame that the caller's pointer owns.
      if (av_frame_copy_props(spare.get(), frame.get()) < 0) return false;
      std::swap(spare, frame);
      return true;
    }
  }
  TFramePtr fresh = MakeFrameLike(frame.get());
  if (!fresh) return false;
  // The shared picture waits among the spares until its other holders let it go.
  if (FSpares.size() < MaxSpares) FSpares.push_back(std::move(frame));
  // When the spares are full, this assignment drops our reference to the old picture.
  frame = std::move(fresh);
  return true;
}

}  // namespace marvo
