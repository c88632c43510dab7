#include "medialib/FrameBuffers.h"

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
  av_frame_move_ref(frame, fresh.get());
  return true;
}

}  // namespace marvo
