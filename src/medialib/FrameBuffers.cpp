#include "medialib/FrameBuffers.h"

namespace marvo {

bool MakeWritableForOverwrite(AVFrame *frame) {
  if (av_frame_is_writable(frame)) return true;
  TFramePtr fresh = MakeFrame();
  if (!fresh) return false;
  fresh->format = frame->format;
  fresh->width = frame->width;
  fresh->height = frame->height;
  fresh->nb_samples = frame->nb_samples;
  fresh->sample_rate = frame->sample_rate;
  if (av_channel_layout_copy(&fresh->ch_layout, &frame->ch_layout) < 0 || av_frame_get_buffer(fresh.get(), 0) < 0 ||
      av_frame_copy_props(fresh.get(), frame) < 0)
    return false;
  av_frame_unref(frame);
  av_frame_move_ref(frame, fresh.get());
  return true;
}

}  // namespace marvo
