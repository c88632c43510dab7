#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvo {

// A 24-bit picture: rows top-down, each pixel three bytes in the order blue, green, red,
// rows packed without padding (ScanLine(y) + 3 * x addresses pixel x of row y).
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  int BytesPerLine() const { return FWidth * 3; }

  // Resizes; the content is undefined afterwards. 0 x 0 releases the pixels.
  void SetSize(int width, int height);

  uint8_t *ScanLine(int y) { return FPixels.data() + static_cast<size_t>(y) * BytesPerLine(); }
  const uint8_t *ScanLine(int y) const { return FPixels.data() + static_cast<size_t>(y) * BytesPerLine(); }

  void Fill(uint8_t red, uint8_t green, uint8_t blue);
  void SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue);
  // Returns 0xRRGGBB.
  uint32_t Pixel(int x, int y) const;

  // Writes a 24-bit uncompressed BMP file (bottom-up rows padded to 4 bytes). Throws
  // std::runtime_error when the file cannot be written.
  void SaveToFile(const std::string &path) const;
  // Reads a 24-bit uncompressed BMP file. Throws std::runtime_error on any other content.
  void LoadFromFile(const std::string &path);

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FPixels;
};

}  // namespace marvo
