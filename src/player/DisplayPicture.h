#pragma once

// A picture for the display: one 32-bit word a pixel, 0xFFRRGGBB in the machine's own byte order,
// rows top-down without padding. It is the layout the windows' raster painting uses itself
// (QImage::Format_RGB32), so a panel draws it by copying; a 24-bit picture costs the panel a
// conversion of every pixel with every paint (ten times the copy), at 60 pictures a second.

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace marvo {

class TDisplayPicture {
 public:
  // The scaler's name for the layout.
  static constexpr AVPixelFormat PixelFormat = AV_PIX_FMT_RGB32;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  int BytesPerLine() const { return FWidth * 4; }

  // Resizes; the content is undefined afterwards. 0 x 0 releases the pixels.
  void SetSize(int width, int height);

  uint32_t *Row(int y) { return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth); }
  const uint32_t *Row(int y) const { return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth); }
  uint8_t *ScanLine(int y) { return reinterpret_cast<uint8_t *>(Row(y)); }
  const uint8_t *ScanLine(int y) const { return reinterpret_cast<const uint8_t *>(Row(y)); }

  void Fill(uint8_t red, uint8_t green, uint8_t blue);
  // 0xRRGGBB.
  uint32_t Pixel(int x, int y) const { return Row(y)[x] & 0xFFFFFF; }
  void SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue) { Row(y)[x] = Word(red, green, blue); }

  static uint32_t Word(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
  }

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint32_t> FPixels;
};

}  // namespace marvo
