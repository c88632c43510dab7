/*
 * Blends a picture plane by plane once its format has proved to hold one byte per sample, so
 * sample widths serve as byte widths. A missing plane is found only at its turn, after earlier
 * planes were written.
 */
#include "engine/Deinterlacer.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace marvo {

namespace {

bool OneBytePerSample(const AVPixFmtDescriptor *desc) {
  if (!desc) return false;
  if (desc->nb_components > 1 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
  if (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT |
                     AV_PIX_FMT_FLAG_BAYER))
    return false;
  // The step test also turns away NV12, which is planar but interleaves its chroma with a step of
  // 2.
  for (int c = 0; c < desc->nb_components; ++c)
    if (desc->comp[c].depth != 8 || desc->comp[c].step != 1 || desc->comp[c].shift != 0) return false;
  return true;
}

void BlendPlane(uint8_t *target, int targetStride, const uint8_t *source, int sourceStride, int width, int rows) {
  for (int y = 0; y < rows; ++y) {
    // An edge row stands in for its missing neighbour, so a one-row plane stays unchanged.
    const uint8_t *above = source + static_cast<ptrdiff_t>(y > 0 ? y - 1 : y) * sourceStride;
    const uint8_t *line = source + static_cast<ptrdiff_t>(y) * sourceStride;
    const uint8_t *below = source + static_cast<ptrdiff_t>(y + 1 < rows ? y + 1 : y) * sourceStride;
    uint8_t *out = target + static_cast<ptrdiff_t>(y) * targetStride;
    // Adding 2 rounds to nearest: 100, 201, 100 give 604 >> 2 = 151.
    for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((above[x] + 2 * line[x] + below[x] + 2) >> 2);
  }
}

}  // namespace

bool DeinterlacePicture(TPictureView &target, const TPictureView &source, AVPixelFormat pixFmt, int width, int height) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(pixFmt);
  if (!OneBytePerSample(desc) || width <= 0 || height <= 0) return false;
  const int planes = av_pix_fmt_count_planes(pixFmt);
  for (int plane = 0; plane < planes; ++plane) {
    if (!source.data[plane] || !target.data[plane]) return false;
    const bool chroma = plane == 1 || plane == 2;
    // The double negation rounds up: width 5 with shift 1 gives 3, where 5 >> 1 would drop the
    // last chroma column.
    const int planeWidth = chroma ? -((-width) >> desc->log2_chroma_w) : width;
    const int planeRows = chroma ? -((-height) >> desc->log2_chroma_h) : height;
    BlendPlane(target.data[plane], target.linesize[plane], source.data[plane], source.linesize[plane], planeWidth,
               planeRows);
  }
  return true;
}

}  // namespace marvo
