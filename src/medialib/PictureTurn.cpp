#include "medialib/PictureTurn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "medialib/FrameBuffers.h"

namespace marvo {

namespace {

// Rows of turned pictures start on this boundary, as the libraries' own buffers do, so that the
// scaler and the encoders take their fast paths.
constexpr int RowAlign = 64;
// A quarter turn reads the stored plane down its columns; square tiles of this many elements keep
// both the rows read and the rows written in the cache.
constexpr int TileSize = 32;

bool IsChromaPlane(const AVPixFmtDescriptor *desc, int plane) {
  return (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// The bytes of one element of the plane, when every component in it takes the same step (a whole
// pixel of a packed format, a sample of a planar one, a chroma pair of a semi-planar one); else 0.
int ElementBytes(const AVPixFmtDescriptor *desc, int plane) {
  int step = 0;
  for (int c = 0; c < desc->nb_components; ++c) {
    if (desc->comp[c].plane != plane) continue;
    if (step != 0 && desc->comp[c].step != step) return 0;
    step = desc->comp[c].step;
  }
  return step;
}

// Whether the planes of the format can be turned element by element: whole bytes, chroma halved
// alike in both directions, no palette, memory the CPU can read.
bool TurnsAsItIs(AVPixelFormat format) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  if (!desc || desc->nb_components == 0) return false;
  if (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER))
    return false;
  if (desc->log2_chroma_w != desc->log2_chroma_h) return false;
  const int planes = av_pix_fmt_count_planes(format);
  for (int plane = 0; plane < planes; ++plane) {
    const int bytes = ElementBytes(desc, plane);
    if (bytes <= 0 || bytes > 8) return false;
  }
  return true;
}

// A format of the same kind that TurnsAsItIs: full chroma, whole bytes.
AVPixelFormat WorkFormatFor(AVPixelFormat format) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  const bool deep = desc && desc->comp[0].depth > 8;
  const bool alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    if (alpha) return deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    return deep ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24;
  }
  if (desc && desc->nb_components <= 2) return deep ? AV_PIX_FMT_GRAY16 : AV_PIX_FMT_GRAY8;
  if (alpha) return deep ? AV_PIX_FMT_YUVA444P16 : AV_PIX_FMT_YUVA444P;
  return deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
}

// One plane: the element at displayed (x, y) is read at origin + x * stepX + y * stepY.
struct TPlaneWalk {
  const uint8_t *Origin;
  ptrdiff_t StepX;
  ptrdiff_t StepY;
};

template <int Bytes>
void TurnPlaneOf(uint8_t *target, ptrdiff_t targetStride, int width, int height, const TPlaneWalk &walk) {
  for (int tileY = 0; tileY < height; tileY += TileSize) {
    const int endY = std::min(height, tileY + TileSize);
    for (int tileX = 0; tileX < width; tileX += TileSize) {
      const int endX = std::min(width, tileX + TileSize);
      for (int y = tileY; y < endY; ++y) {
        uint8_t *out = target + y * targetStride + tileX * Bytes;
        const uint8_t *in = walk.Origin + y * walk.StepY + tileX * walk.StepX;
        for (int x = tileX; x < endX; ++x, out += Bytes, in += walk.StepX) std::memcpy(out, in, Bytes);
      }
    }
  }
}

void TurnPlane(uint8_t *target, ptrdiff_t targetStride, int width, int height, int bytes, const TPlaneWalk &walk) {
  // Rows that keep their direction are copied whole.
  if (walk.StepX == bytes) {
    for (int y = 0; y < height; ++y)
      std::memcpy(target + y * targetStride, walk.Origin + y * walk.StepY, static_cast<size_t>(width) * bytes);
    return;
  }
  switch (bytes) {
    case 1:
      return TurnPlaneOf<1>(target, targetStride, width, height, walk);
    case 2:
      return TurnPlaneOf<2>(target, targetStride, width, height, walk);
    case 3:
      return TurnPlaneOf<3>(target, targetStride, width, height, walk);
    case 4:
      return TurnPlaneOf<4>(target, targetStride, width, height, walk);
    case 6:
      return TurnPlaneOf<6>(target, targetStride, width, height, walk);
    default:
      return TurnPlaneOf<8>(target, targetStride, width, height, walk);
  }
}

// Where the displayed plane's elements are found in the stored plane (storedWidth x storedHeight
// elements, `bytes` each, rows `stride` apart).
TPlaneWalk WalkOf(const uint8_t *plane, ptrdiff_t stride, int storedWidth, int storedHeight, int bytes,
                  const TPictureTurn &turn) {
  // Along the stored columns (x') and rows (y'): the step and whether it runs from the far edge.
  const ptrdiff_t column = bytes;
  const ptrdiff_t row = stride;
  const ptrdiff_t alongX = turn.Transpose ? row : column;
  const ptrdiff_t alongY = turn.Transpose ? column : row;
  const int countX = turn.Transpose ? storedHeight : storedWidth;
  const int countY = turn.Transpose ? storedWidth : storedHeight;
  const uint8_t *origin = plane;
  if (turn.MirrorX) origin += (countX - 1) * alongX;
  if (turn.MirrorY) origin += (countY - 1) * alongY;
  return {origin, turn.MirrorX ? -alongX : alongX, turn.MirrorY ? -alongY : alongY};
}

SwsContext *CachedScaler(TSwsPtr &scaler, int width, int height, AVPixelFormat from, AVPixelFormat to) {
  scaler.reset(sws_getCachedContext(scaler.release(), width, height, from, width, height, to, SWS_POINT, nullptr,
                                    nullptr, nullptr));
  return scaler.get();
}

}  // namespace

AVRational TPictureTurn::DisplayedSampleAspect(AVRational aspect) const {
  if (!Transpose || aspect.num == 0 || aspect.den == 0) return aspect;
  return AVRational{aspect.den, aspect.num};
}

TPictureTurn TPictureTurn::OfMatrix(const int32_t matrix[9]) {
  // A stored pixel (p, q) is shown at p' = a p + c q, q' = b p + d q (the rows counted downwards).
  const double a = matrix[0] / 65536.0;
  const double b = matrix[1] / 65536.0;
  const double c = matrix[3] / 65536.0;
  const double d = matrix[4] / 65536.0;
  TPictureTurn turn;
  turn.Transpose = std::fabs(b) + std::fabs(c) > std::fabs(a) + std::fabs(d);
  // The displayed x follows p (c q when transposed), the displayed y follows q (b p): a negative
  // factor shows that axis mirrored.
  turn.MirrorX = (turn.Transpose ? c : a) < 0;
  turn.MirrorY = (turn.Transpose ? b : d) < 0;
  const double counterClockwise = av_display_rotation_get(matrix);
  if (std::isfinite(counterClockwise)) {
    const long quarter = std::lround(-counterClockwise / 90.0);
    turn.Rotation = static_cast<int>(((quarter % 4) + 4) % 4) * 90;
  }
  return turn;
}

TPictureTurn TPictureTurn::OfStream(const AVStream *stream) {
  size_t size = 0;
  const uint8_t *data = stream ? av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size) : nullptr;
  if (!data || size < 9 * sizeof(int32_t)) return TPictureTurn{};
  int32_t matrix[9];
  std::memcpy(matrix, data, sizeof(matrix));
  return OfMatrix(matrix);
}

bool TPictureTurner::PreparePools(AVPixelFormat format, int width, int height) {
  if (FPoolFormat == format && FPoolWidth == width && FPoolHeight == height) return true;
  for (TPoolPtr &pool : FPools) pool.reset();
  FPoolFormat = AV_PIX_FMT_NONE;
  int lineSizes[4] = {};
  if (av_image_fill_linesizes(lineSizes, format, width) < 0) return false;
  ptrdiff_t strides[4] = {};
  for (int i = 0; i < 4; ++i) {
    FLineSizes[i] = FFALIGN(lineSizes[i], RowAlign);
    strides[i] = FLineSizes[i];
  }
  size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, height, strides) < 0) return false;
  for (int i = 0; i < 4; ++i) {
    if (sizes[i] == 0) continue;
    // Some of the libraries' routines read a little past the last row.
    FPools[i].reset(av_buffer_pool_init(sizes[i] + RowAlign, nullptr));
    if (!FPools[i]) return false;
  }
  FPoolFormat = format;
  FPoolWidth = width;
  FPoolHeight = height;
  return true;
}

AVFrame *TPictureTurner::PooledPicture(AVPixelFormat format, int width, int height) {
  if (!PreparePools(format, width, height)) return nullptr;
  if (!FTurned) FTurned = MakeFrame();
  if (!FTurned) return nullptr;
  AVFrame *picture = FTurned.get();
  // The previous picture's buffers stay with whoever still holds them.
  av_frame_unref(picture);
  for (int i = 0; i < 4; ++i) {
    if (!FPools[i]) continue;
    picture->buf[i] = av_buffer_pool_get(FPools[i].get());
    if (!picture->buf[i]) return nullptr;
    picture->data[i] = picture->buf[i]->data;
    picture->linesize[i] = FLineSizes[i];
  }
  picture->extended_data = picture->data;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  return picture;
}

bool TPictureTurner::TurnInto(const AVFrame &picture, const TPictureTurn &turn) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(picture.format);
  AVFrame *turned = PooledPicture(format, turn.DisplayedWidth(picture.width, picture.height),
                                  turn.DisplayedHeight(picture.width, picture.height));
  if (!turned || av_frame_copy_props(turned, &picture) < 0) return false;
  turned->sample_aspect_ratio = turn.DisplayedSampleAspect(picture.sample_aspect_ratio);

  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  const int planes = av_pix_fmt_count_planes(format);
  for (int plane = 0; plane < planes; ++plane) {
    const bool chroma = IsChromaPlane(desc, plane);
    const int storedWidth = chroma ? AV_CEIL_RSHIFT(picture.width, desc->log2_chroma_w) : picture.width;
    const int storedHeight = chroma ? AV_CEIL_RSHIFT(picture.height, desc->log2_chroma_h) : picture.height;
    const int bytes = ElementBytes(desc, plane);
    const TPlaneWalk walk =
        WalkOf(picture.data[plane], picture.linesize[plane], storedWidth, storedHeight, bytes, turn);
    TurnPlane(turned->data[plane], turned->linesize[plane], turn.DisplayedWidth(storedWidth, storedHeight),
              turn.DisplayedHeight(storedWidth, storedHeight), bytes, walk);
  }
  return true;
}

AVFrame *TPictureTurner::TurnThroughWorkFormat(AVFrame *picture, const TPictureTurn &turn) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
  const AVPixelFormat work = WorkFormatFor(format);
  if (!FWork || FWork->width != picture->width || FWork->height != picture->height || FWork->format != work) {
    FWork = MakePicture(work, picture->width, picture->height);
    if (!FWork) return nullptr;
  }
  SwsContext *toWork = CachedScaler(FToWork, picture->width, picture->height, format, work);
  if (!toWork || av_frame_copy_props(FWork.get(), picture) < 0) return nullptr;
  sws_scale(toWork, picture->data, picture->linesize, 0, picture->height, FWork->data, FWork->linesize);
  if (!FWorkTurner) FWorkTurner = std::make_unique<TPictureTurner>();
  const AVFrame *upright = FWorkTurner->Turn(FWork.get(), turn);
  if (!upright) return nullptr;
  SwsContext *fromWork = CachedScaler(FFromWork, upright->width, upright->height, work, format);
  if (!fromWork) return nullptr;
  AVFrame *turned = PooledPicture(format, upright->width, upright->height);
  if (!turned || av_frame_copy_props(turned, upright) < 0) return nullptr;
  sws_scale(fromWork, upright->data, upright->linesize, 0, upright->height, turned->data, turned->linesize);
  return turned;
}

AVFrame *TPictureTurner::Turn(AVFrame *picture, const TPictureTurn &turn) {
  if (turn.None()) return picture;
  if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
  if (!TurnsAsItIs(static_cast<AVPixelFormat>(picture->format))) return TurnThroughWorkFormat(picture, turn);
  return TurnInto(*picture, turn) ? FTurned.get() : nullptr;
}

}  // namespace marvo
