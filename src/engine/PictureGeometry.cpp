/*
 * Shifts plane pointers to crop a picture without copying, and paints borders by copying bytes
 * from a prepared strip of pad colour. Both rest on the same helpers, which turn rows and pixels
 * into per-plane rows and bytes and so account for chroma subsampling. TPadPainter works in two
 * steps: Prepare builds the strip for one format and width, then PaintBorder copies from it into
 * pictures of that same format and width. Formats whose pixels can't be addressed by bytes are
 * turned down at the start, so the later arithmetic can work in whole bytes.
 */
#include "engine/PictureGeometry.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace marvo {

namespace {

// Rows of plane `plane` for a picture of `height` rows: the two chroma planes may be subsampled.
int PlaneRows(const AVPixFmtDescriptor *desc, int plane, int height) {
  const int shift = plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
  // Negating around the shift rounds up, so an odd height keeps its last chroma row: 5 rows with
  // shift 1 give 3, where a plain shift would give 2.
  return -((-height) >> shift);
}

// Bytes that `pixels` pixels take in a row of the plane.
int PlaneBytes(AVPixelFormat pixFmt, int plane, int pixels) {
  // The library reports failure as a negative number; clamping to 0 keeps it out of pointer
  // offsets and copy lengths.
  return std::max(av_image_get_linesize(pixFmt, pixels, plane), 0);
}

// A null descriptor, meaning an unknown format, also yields false, so callers may use the
// descriptor once this returns true.
bool ByteAddressable(const AVPixFmtDescriptor *desc) {
  return desc && !(desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM));
}

// The pad colour of one component, on its bit depth. RGB formats take the colour converted from
// limited-range YCbCr (BT.601).
int ComponentValue(const AVPixFmtDescriptor *desc, int component, int y, int u, int v) {
  int value8 = 255;  // alpha: opaque
  if (desc->flags & AV_PIX_FMT_FLAG_RGB) {
    const double luma = 1.164 * (y - 16);
    const double rgb[3] = {luma + 1.596 * (v - 128), luma - 0.813 * (v - 128) - 0.391 * (u - 128),
                           luma + 2.018 * (u - 128)};
    // Adding 0.5 before the cast rounds positive values. Y 235 with neutral chroma gives 254.9,
    // hence 255; Y 16 gives 0. Component 3 is left at 255.
    if (component < 3) value8 = std::clamp(static_cast<int>(rgb[component] + 0.5), 0, 255);
  } else if (component == 0) {
    // Formats with fewer than three components have no chroma, so a second component there keeps
    // the alpha value.
    value8 = y;
  } else if (desc->nb_components >= 3 && component < 3) {
    value8 = component == 1 ? u : v;
  }
  value8 = std::clamp(value8, 0, 255);
  const int depth = desc->comp[component].depth;
  // Scales the 8-bit value to the component's depth: 16 becomes 64 at 10 bits, and 255 becomes 31
  // at 5 bits.
  return depth >= 8 ? value8 << (depth - 8) : value8 >> (8 - depth);
}

}  // namespace

// On yuv420p, top 8 and left 16 move luma by 8 rows and 16 bytes, chroma by 4 rows and 8 bytes.
// Line sizes stay those of the source, and the view points into its memory, so the picture must
// outlive it. Use the view only after a true result, as a missing plane can end the loop halfway.
bool OffsetPictureView(const TPictureView &picture, AVPixelFormat pixFmt, int top, int left, TPictureView &view) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(pixFmt);
  if (!ByteAddressable(desc)) return false;
  view = picture;
  // The palette of a paletted picture is not a plane of pixels.
  const int planes = desc->flags & AV_PIX_FMT_FLAG_PAL ? 1 : av_pix_fmt_count_planes(pixFmt);
  for (int plane = 0; plane < planes; ++plane) {
    if (!picture.data[plane]) return false;
    const int rows = plane == 1 || plane == 2 ? top >> desc->log2_chroma_h : top;
    view.data[plane] =
        picture.data[plane] + static_cast<ptrdiff_t>(rows) * picture.linesize[plane] + PlaneBytes(pixFmt, plane, left);
  }
  return true;
}

bool TPadPainter::Prepare(AVPixelFormat pixFmt, int width, int colorY, int colorU, int colorV) {
  // Dropping the old row first means a failure further down leaves the painter unprepared, not
  // holding a row for another format.
  FColorRow.reset();
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(pixFmt);
  if (!ByteAddressable(desc) || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER)) ||
      width <= 0)
    return false;
  TFramePtr row = MakeFrame();
  if (!row) return false;
  row->format = pixFmt;
  row->width = width;
  // Just high enough for one full chroma row: 2 luma rows with 4:2:0, 1 without vertical
  // subsampling.
  row->height = 1 << desc->log2_chroma_h;
  if (av_frame_get_buffer(row.get(), 0) < 0) return false;
  const int planes = av_pix_fmt_count_planes(pixFmt);
  // The component writer adds bits to what is there, so the row starts out zeroed.
  for (int plane = 0; plane < planes; ++plane)
    std::memset(row->data[plane], 0, static_cast<size_t>(row->linesize[plane]) * PlaneRows(desc, plane, row->height));
  std::vector<uint16_t> values;
  for (int component = 0; component < desc->nb_components; ++component) {
    const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (component == 1 || component == 2);
    // Rounds up like PlaneRows, so a width of 5 gets 3 chroma samples.
    const int componentWidth = chroma ? -((-width) >> desc->log2_chroma_w) : width;
    const int componentRows = chroma ? -((-row->height) >> desc->log2_chroma_h) : row->height;
    values.assign(componentWidth, static_cast<uint16_t>(ComponentValue(desc, component, colorY, colorU, colorV)));
    for (int y = 0; y < componentRows; ++y)
      av_write_image_line2(values.data(), row->data, row->linesize, desc, 0, y, component, componentWidth, 2);
  }
  // Format and width are stored together with the finished row, so they always describe the row
  // that PaintBorder copies from.
  FColorRow = std::move(row);
  FPixFmt = pixFmt;
  FWidth = width;
  return true;
}

void TPadPainter::PaintBorder(TPictureView &picture, int height, int top, int bottom, int left, int right) const {
  if (!FColorRow) return;
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(FPixFmt);
  const int planes = av_pix_fmt_count_planes(FPixFmt);
  for (int plane = 0; plane < planes; ++plane) {
    const int shift = plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
    const int rows = PlaneRows(desc, plane, height);
    const int topRows = std::min(top >> shift, rows);
    // In yuv420p, height 100 and bottom 10 make chroma rows 45 to 49 the bottom border. Taking at
    // least topRows keeps the two ranges from overlapping.
    const int bottomStart = std::max((height - bottom) >> shift, topRows);
    const int rowBytes = PlaneBytes(FPixFmt, plane, FWidth);
    const int leftBytes = PlaneBytes(FPixFmt, plane, left);
    const int rightStart = PlaneBytes(FPixFmt, plane, FWidth - right);
    const uint8_t *color = FColorRow->data[plane];
    for (int y = 0; y < rows; ++y) {
      uint8_t *line = picture.data[plane] + static_cast<ptrdiff_t>(y) * picture.linesize[plane];
      if (y < topRows || y >= bottomStart) {
        std::memcpy(line, color, rowBytes);
        continue;
      }
      if (leftBytes > 0) std::memcpy(line, color, leftBytes);
      // Source and target use the same offset, so the byte pattern of packed formats stays in step
      // with the columns. With no right pad, rightStart equals rowBytes and nothing is copied.
      if (rightStart < rowBytes) std::memcpy(line + rightStart, color + rightStart, rowBytes - rightStart);
    }
  }
}

void CopyPicture(TPictureView &target, const TPictureView &source, AVPixelFormat pixFmt, int width, int height) {
  // Each side brings its own line sizes, so the two pictures may have different row padding. The
  // cast only fits the library's parameter type; the source is not written.
  av_image_copy(target.data, target.linesize, const_cast<const uint8_t **>(source.data), source.linesize, pixFmt, width,
                height);
}

}  // namespace marvo
