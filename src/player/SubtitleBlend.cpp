/*
 * Draws palette-based subtitle rectangles into the planes of a picture whose chroma is halved in
 * both directions. ConvertSubtitlePalettes first rewrites each palette from ARGB to AYUV in place;
 * BlendSubtitle then reads these entries, so it needs a converted palette. Luma is blended pixel
 * by pixel, chroma once for each 2 x 2 block.
 */
#include "player/SubtitleBlend.h"

#include <algorithm>

namespace marvo {

namespace {

// `newValue` is a sum of 1 << shift samples, so the old value is scaled up to match and the
// divisor takes both out again. With shift 0, alpha 128, old 100 and new 200: (127 * 100 + 128 *
// 200) / 255 = 150.
int Blend(int alpha, int oldValue, int newValue, int shift) {
  return ((255 - alpha) * (oldValue << shift) + alpha * newValue) / (255 << shift);
}

struct TYuva {
  int A, Y, U, V;
};

TYuva Entry(const AVSubtitleRect &rect, int column, int row) {
  const uint8_t index = rect.data[0][row * rect.linesize[0] + column];
  const uint32_t value = reinterpret_cast<const uint32_t *>(rect.data[1])[index];
  return {static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
          static_cast<int>(value & 0xFF)};
}

}  // namespace

uint32_t RgbaToYuva(uint32_t argb) {
  const int a = static_cast<int>(argb >> 24);
  const int r = static_cast<int>((argb >> 16) & 0xFF);
  const int g = static_cast<int>((argb >> 8) & 0xFF);
  const int b = static_cast<int>(argb & 0xFF);
  // Fixed point with 10 fraction bits, giving video range: black becomes 16, white (881 * 255 +
  // 16896) >> 10 = 235. Greys land on 128 in both chroma values.
  const int y = (263 * r + 517 * g + 101 * b + 16896) >> 10;
  const int u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
  const int v = ((450 * r - 377 * g - 74 * b + 511) >> 10) + 128;
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(u) << 8) |
         static_cast<uint32_t>(v);
}

// Must run once per subtitle: a second pass would take the YUV values for RGB. Rectangles without
// a palette are skipped.
void ConvertSubtitlePalettes(AVSubtitle &subtitle) {
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    AVSubtitleRect &rect = *subtitle.rects[i];
    if (!rect.data[1]) continue;
    uint32_t *palette = reinterpret_cast<uint32_t *>(rect.data[1]);
    for (int c = 0; c < rect.nb_colors; ++c) palette[c] = RgbaToYuva(palette[c]);
  }
}

void BlendSubtitle(const TYuvPlanes &planes, const AVSubtitleRect &rect, int width, int height) {
  if (!rect.data[0] || !rect.data[1]) return;
  // The size is limited before the position, which keeps the upper bounds below from going
  // negative. A rectangle that sticks out is moved inside, not cut: 200 wide at x 600 in a 720
  // wide picture starts at 520.
  const int w = std::clamp(rect.w, 0, width);
  const int h = std::clamp(rect.h, 0, height);
  const int x = std::clamp(rect.x, 0, width - w);
  const int y = std::clamp(rect.y, 0, height - h);

  for (int row = 0; row < h; ++row) {
    uint8_t *luma = planes.Y + (y + row) * planes.YPitch + x;
    for (int column = 0; column < w; ++column) {
      const TYuva e = Entry(rect, column, row);
      luma[column] = static_cast<uint8_t>(Blend(e.A, luma[column], e.Y, 0));
    }
  }

  // Each chroma sample covers a 2 x 2 block aligned to even picture coordinates; the rectangle's
  // pixels inside the block (one, two or four at its edges) are blended into it together, once.
  for (int blockY = y / 2; blockY <= (y + h - 1) / 2 && h > 0; ++blockY) {
    // The test of w matters at x 0: (0 + 0 - 1) / 2 truncates to 0 and would let one empty block
    // in.
    for (int blockX = x / 2; blockX <= (x + w - 1) / 2 && w > 0; ++blockX) {
      int alphaSum = 0, uSum = 0, vSum = 0, count = 0;
      for (int py = blockY * 2; py < blockY * 2 + 2; ++py) {
        if (py < y || py >= y + h) continue;
        for (int px = blockX * 2; px < blockX * 2 + 2; ++px) {
          if (px < x || px >= x + w) continue;
          const TYuva e = Entry(rect, px - x, py - y);
          alphaSum += e.A;
          uSum += e.U;
          vSum += e.V;
          ++count;
        }
      }
      // The shift follows the number of pixels summed, so the colour is their average.
      const int shift = count == 4 ? 2 : count == 2 ? 1 : 0;
      // Alpha is divided by four whatever the count, so a partly covered block is tinted in
      // proportion: one opaque pixel gives 255 >> 2 = 63, two give 127.
      const int alpha = alphaSum >> 2;
      uint8_t &u = planes.U[blockY * planes.UPitch + blockX];
      uint8_t &v = planes.V[blockY * planes.VPitch + blockX];
      u = static_cast<uint8_t>(Blend(alpha, u, uSum, shift));
      v = static_cast<uint8_t>(Blend(alpha, v, vSum, shift));
    }
  }
}

}  // namespace marvo
