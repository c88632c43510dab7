#include "probe/BgrConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace marvo::probe {

namespace {

// The scaler's fast converters write whole groups of 8 pixels and leave the last group of a row
// unconverted when the row would not hold it: the rows get room for whole groups of 16.
constexpr int ConvertedGroup = 16;
constexpr int RowAlign = 64;

void CopyRows(const uint8_t *source, int sourceStride, TBitmap &bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memcpy(bitmap.ScanLine(y), source + static_cast<ptrdiff_t>(y) * sourceStride,
                static_cast<size_t>(bitmap.BytesPerLine()));
}

// The scaler assumes BT.601 limited range unless told otherwise; pictures that state their
// matrix or range (HD video, JPEG stills) would otherwise come out with shifted colours.
void ApplyPictureColours(SwsContext *context, const AVFrame &frame) {
  const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_RGB)) return;
  int *inverseTable = nullptr, *table = nullptr;
  int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(context, &inverseTable, &sourceRange, &table, &targetRange, &brightness, &contrast,
                               &saturation) < 0)
    return;
  const int *coefficients = inverseTable;
  if (frame.colorspace != AVCOL_SPC_UNSPECIFIED) coefficients = sws_getCoefficients(frame.colorspace);
  if (frame.color_range != AVCOL_RANGE_UNSPECIFIED) sourceRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(context, coefficients, sourceRange, table, targetRange, brightness, contrast, saturation);
}

}  // namespace

bool TBgrConverter::Convert(const AVFrame &frame, TBitmap &bitmap) {
  const int width = frame.width;
  const int height = frame.height;
  const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
  bitmap.SetSize(width, height);
  if (format == AV_PIX_FMT_BGR24) {
    CopyRows(frame.data[0], frame.linesize[0], bitmap);
    return true;
  }

  const int paddedWidth = FFALIGN(width, ConvertedGroup);
  const int size = av_image_get_buffer_size(AV_PIX_FMT_BGR24, paddedWidth, height, RowAlign);
  if (size < 0) return false;
  if (!FBuffer || FBufferSize < size) {
    FBuffer.reset();
    FBufferSize = 0;
    FBuffer.reset(av_malloc(static_cast<size_t>(size)));
    if (!FBuffer) return false;
    FBufferSize = size;
  }
  uint8_t *target[4] = {};
  int targetStride[4] = {};
  if (av_image_fill_arrays(target, targetStride, static_cast<uint8_t *>(FBuffer.get()), AV_PIX_FMT_BGR24, paddedWidth,
                           height, RowAlign) < 0)
    return false;

  // The cached-context call frees the context it is given when it has to make a new one.
  FScaleContext.reset(sws_getCachedContext(FScaleContext.release(), width, height, format, width, height,
                                           AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!FScaleContext) return false;
  ApplyPictureColours(FScaleContext.get(), frame);
  sws_scale(FScaleContext.get(), frame.data, frame.linesize, 0, height, target, targetStride);
  CopyRows(target[0], targetStride[0], bitmap);
  return true;
}

void TBgrConverter::Reset() {
  FScaleContext.reset();
  FBuffer.reset();
  FBufferSize = 0;
}

}  // namespace marvo::probe
