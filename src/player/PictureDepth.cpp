/*
 * Narrows deep samples with a rounding right shift, row by row through the three planes.
 * DeepPlanar420 is the gate: ReduceTo8Bit relies on the layout it accepts, 16-bit words with the
 * value in the low bits, and does not check for it. The target frame is meant to be passed in
 * again, as its buffers are replaced only when the format or size differs or they are not
 * writable.
 */
#include "player/PictureDepth.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace marvo {

namespace {

// Kept simple enough for the compiler to do a row sixteen samples at a time.
void ReduceRow(const uint16_t *in, uint8_t *out, int count, int shift) {
  // The shift must be at least 1. The cap catches the top values: at 10 bits the shift is 2, and
  // (1023 + 2) >> 2 is 256, held to 255.
  const unsigned half = 1u << (shift - 1);
  for (int x = 0; x < count; ++x) out[x] = static_cast<uint8_t>(std::min((in[x] + half) >> shift, 255u));
}

}  // namespace

bool DeepPlanar420(int format) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  if (!desc || desc->nb_components != 3 || desc->log2_chroma_w != 1 || desc->log2_chroma_h != 1) return false;
  if (!(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BE)))
    return false;
  for (int i = 0; i < 3; ++i) {
    const AVComponentDescriptor &c = desc->comp[i];
    if (c.plane != i || c.step != 2 || c.shift != 0 || c.offset != 0 || c.depth != desc->comp[0].depth) return false;
  }
  return desc->comp[0].depth > 8 && desc->comp[0].depth <= 16;
}

bool ReduceTo8Bit(const AVFrame &picture, AVFrame &into) {
  if (into.format != AV_PIX_FMT_YUV420P || into.width != picture.width || into.height != picture.height ||
      av_frame_is_writable(&into) == 0) {
    av_frame_unref(&into);
    into.format = AV_PIX_FMT_YUV420P;
    into.width = picture.width;
    into.height = picture.height;
    if (av_frame_get_buffer(&into, 0) < 0) return false;
  }
  const int shift = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format))->comp[0].depth - 8;
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma sides round up, so an odd edge keeps its colour: a width of 5 has 3 chroma samples.
    const int width = plane == 0 ? picture.width : (picture.width + 1) / 2;
    const int height = plane == 0 ? picture.height : (picture.height + 1) / 2;
    for (int y = 0; y < height; ++y)
      ReduceRow(reinterpret_cast<const uint16_t *>(picture.data[plane] + y * picture.linesize[plane]),
                into.data[plane] + y * into.linesize[plane], width, shift);
  }
  into.sample_aspect_ratio = picture.sample_aspect_ratio;
  into.color_range = picture.color_range;
  into.colorspace = picture.colorspace;
  return true;
}

}  // namespace marvo
