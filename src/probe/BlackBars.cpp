#include "probe/BlackBars.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace marvo {

namespace {

// A value of an 8-bit picture at `depth` bits.
int AtDepth(int value8, int depth) {
  return depth >= 8 ? value8 << (depth - 8) : value8 >> (8 - depth);
}

// Tells for each pixel of a row whether it is brighter than black.
class TBrightPixels {
 public:
  static std::optional<TBrightPixels> Of(const AVFrame &picture) {
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    constexpr uint64_t Unreadable = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                                    AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT;
    if (!desc || (desc->flags & Unreadable) || desc->nb_components < 1 || picture.width <= 0 || picture.height <= 0)
      return std::nullopt;
    const bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    if (rgb && desc->nb_components < 3) return std::nullopt;
    TBrightPixels reader(picture, *desc);
    reader.FComponents = rgb ? 3 : 1;
    const int depth = desc->comp[0].depth;
    // YUV is stored in the limited range unless the picture says otherwise (the "J" formats of
    // JPEG pictures are full range by name); RGB uses the whole range, and so do grey pictures
    // unless they say they do not.
    const bool gray = desc->nb_components <= 2;
    const bool fullRange = rgb || picture.color_range == AVCOL_RANGE_JPEG ||
                           std::string_view(desc->name).starts_with("yuvj") ||
                           (gray && picture.color_range != AVCOL_RANGE_MPEG);
    reader.FThreshold = (fullRange ? 0 : AtDepth(16, depth)) + AtDepth(BlackBarLimit, depth);
    const AVComponentDescriptor &luma = desc->comp[0];
    reader.FDirect = !rgb && depth == 8 && luma.step == 1 && luma.shift == 0;
    reader.FLine.resize(static_cast<size_t>(picture.width));
    return reader;
  }

  // bright[x] = 1 for each pixel of row `y` brighter than black, else 0; answers how many are.
  int Row(int y, std::vector<uint8_t> &bright) {
    const int width = FPicture->width;
    bright.assign(static_cast<size_t>(width), 0);
    if (FDirect) {
      const AVComponentDescriptor &luma = FDesc->comp[0];
      const uint8_t *row =
          FPicture->data[luma.plane] + static_cast<ptrdiff_t>(y) * FPicture->linesize[luma.plane] + luma.offset;
      for (int x = 0; x < width; ++x) bright[static_cast<size_t>(x)] = row[x] > FThreshold;
    } else {
      const uint8_t *data[4] = {FPicture->data[0], FPicture->data[1], FPicture->data[2], FPicture->data[3]};
      for (int c = 0; c < FComponents; ++c) {
        av_read_image_line2(FLine.data(), data, FPicture->linesize, FDesc, 0, y, c, width, 0, 2);
        for (int x = 0; x < width; ++x)
          if (FLine[static_cast<size_t>(x)] > FThreshold) bright[static_cast<size_t>(x)] = 1;
      }
    }
    return static_cast<int>(std::count(bright.begin(), bright.end(), 1));
  }

 private:
  TBrightPixels(const AVFrame &picture, const AVPixFmtDescriptor &desc) : FPicture(&picture), FDesc(&desc) {}

  const AVFrame *FPicture;
  const AVPixFmtDescriptor *FDesc;
  int FComponents = 1;
  int FThreshold = 0;
  bool FDirect = false;
  std::vector<uint16_t> FLine;
};

// A line of `length` pixels of which `bright` are brighter than black belongs to a bar.
bool BlackLine(int bright, int length) {
  return static_cast<int64_t>(bright) * BlackBarStrayShare <= length;
}

}  // namespace

std::optional<TBlackBars> FindBlackBars(const AVFrame &picture) {
  std::optional<TBrightPixels> pixels = TBrightPixels::Of(picture);
  if (!pixels) return std::nullopt;
  const int width = picture.width;
  const int height = picture.height;
  std::vector<uint8_t> bright;
  std::vector<bool> blackRow(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) blackRow[static_cast<size_t>(y)] = BlackLine(pixels->Row(y, bright), width);
  const auto firstPicture = std::find(blackRow.begin(), blackRow.end(), false);
  if (firstPicture == blackRow.end()) return std::nullopt;
  TBlackBars bars;
  bars.Top = static_cast<int>(firstPicture - blackRow.begin());
  bars.Bottom = static_cast<int>(std::find(blackRow.rbegin(), blackRow.rend(), false) - blackRow.rbegin());

  // The columns are judged beside the picture's rows only: the bars above and below would make
  // every column look darker than it is.
  const int pictureRows = height - bars.Top - bars.Bottom;
  std::vector<int> brightInColumn(static_cast<size_t>(width), 0);
  for (int y = bars.Top; y < height - bars.Bottom; ++y) {
    pixels->Row(y, bright);
    for (int x = 0; x < width; ++x) brightInColumn[static_cast<size_t>(x)] += bright[static_cast<size_t>(x)];
  }
  const auto blackColumn = [pictureRows](int count) { return BlackLine(count, pictureRows); };
  const auto firstColumn = std::find_if_not(brightInColumn.begin(), brightInColumn.end(), blackColumn);
  if (firstColumn != brightInColumn.end()) {
    bars.Left = static_cast<int>(firstColumn - brightInColumn.begin());
    bars.Right = static_cast<int>(std::find_if_not(brightInColumn.rbegin(), brightInColumn.rend(), blackColumn) -
                                  brightInColumn.rbegin());
  }
  return bars;
}

TBlackBars NarrowerBars(const TBlackBars &a, const TBlackBars &b) {
  return {.Top = std::min(a.Top, b.Top),
          .Bottom = std::min(a.Bottom, b.Bottom),
          .Left = std::min(a.Left, b.Left),
          .Right = std::min(a.Right, b.Right)};
}

}  // namespace marvo
