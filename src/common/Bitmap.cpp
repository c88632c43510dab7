/*
 * Keeps a picture as packed blue, green, red bytes and carries it to and from 24-bit BMP files.
 * SetSize changes the dimensions and the buffer together, so the row addresses that the other
 * methods take from ScanLine match the memory behind them. A BMP file has the same byte order
 * within a pixel but pads its rows, so saving and loading go row by row through one padded line
 * buffer. Header fields are written and read byte by byte, independent of the machine's byte
 * order.
 */
#include "common/Bitmap.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "common/Format.h"

namespace marvo {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

// BMP numbers are little-endian, lowest byte first: 24 is stored as the bytes 24, 0.
void Put16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Get16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16, width 4 needs
// 12 and stays at 12.
int PaddedRow(int width) {
  return (width * 3 + 3) & ~3;
}

}  // namespace

TBitmap::TBitmap(int width, int height) {
  SetSize(width, height);
}

void TBitmap::SetSize(int width, int height) {
  // One dimension of zero or less clears both, so a bitmap never keeps a width without pixels.
  if (width <= 0 || height <= 0) {
    FWidth = 0;
    FHeight = 0;
    FPixels.clear();
    FPixels.shrink_to_fit();
    return;
  }
  FWidth = width;
  FHeight = height;
  // The product is formed in size_t because 65535 x 65535 x 3, the largest picture LoadFromFile
  // admits, does not fit an int.
  FPixels.resize(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
}

void TBitmap::Fill(uint8_t red, uint8_t green, uint8_t blue) {
  for (size_t i = 0; i + 2 < FPixels.size(); i += 3) {
    FPixels[i] = blue;
    FPixels[i + 1] = green;
    FPixels[i + 2] = red;
  }
}

// Coordinates are not checked here or in Pixel; the caller keeps x below the width and y below the
// height, neither negative.
void TBitmap::SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t *p = ScanLine(y) + 3 * x;
  p[0] = blue;
  p[1] = green;
  p[2] = red;
}

uint32_t TBitmap::Pixel(int x, int y) const {
  const uint8_t *p = ScanLine(y) + 3 * x;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void TBitmap::SaveToFile(const std::string &path) const {
  const int row = PaddedRow(FWidth);
  const uint32_t imageSize = static_cast<uint32_t>(row) * static_cast<uint32_t>(FHeight);
  uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
  header[0] = 'B';
  header[1] = 'M';
  // A 5 x 2 picture has two 16-byte rows, so the image size is 32, the file size 86 and the pixel
  // offset 54.
  Put32(header + 2, kFileHeaderSize + kInfoHeaderSize + imageSize);
  Put32(header + 10, kFileHeaderSize + kInfoHeaderSize);
  uint8_t *info = header + kFileHeaderSize;
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<uint32_t>(FWidth));
  Put32(info + 8, static_cast<uint32_t>(FHeight));  // positive height: bottom-up rows
  Put16(info + 12, 1);
  Put16(info + 14, 24);
  Put32(info + 20, imageSize);
  Put32(info + 24, 2835);  // 72 dots per inch
  Put32(info + 28, 2835);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(Format("Cannot create file \"%s\"", path.c_str()));
  out.write(reinterpret_cast<const char *>(header), sizeof header);
  // The copy below overwrites only the pixel bytes, so the padding at the end of the line stays
  // zero.
  std::vector<char> line(static_cast<size_t>(row), 0);
  for (int y = FHeight - 1; y >= 0; --y) {
    std::memcpy(line.data(), ScanLine(y), static_cast<size_t>(BytesPerLine()));
    out.write(line.data(), row);
  }
  // Flushing before the check brings out errors of writes that were still buffered.
  out.flush();
  if (!out) throw std::runtime_error(Format("Cannot write file \"%s\"", path.c_str()));
}

void TBitmap::LoadFromFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(Format("Cannot open file \"%s\"", path.c_str()));
  uint8_t header[kFileHeaderSize + kInfoHeaderSize];
  if (!in.read(reinterpret_cast<char *>(header), sizeof header) || header[0] != 'B' || header[1] != 'M')
    throw std::runtime_error(Format("\"%s\" is not a bitmap file", path.c_str()));
  const uint8_t *info = header + kFileHeaderSize;
  const int width = static_cast<int32_t>(Get32(info + 4));
  // The sign matters: a negative height marks a file whose rows run top-down. The limits below
  // also keep its negation from overflowing.
  const int rawHeight = static_cast<int32_t>(Get32(info + 8));
  const uint16_t bits = Get16(info + 14);
  const uint32_t compression = Get32(info + 16);
  if (bits != 24 || compression != 0 || width <= 0 || rawHeight == 0 || width > 65535 || rawHeight > 65535 ||
      rawHeight < -65535)
    throw std::runtime_error(Format("\"%s\" is not a 24-bit uncompressed bitmap", path.c_str()));
  const bool bottomUp = rawHeight > 0;
  const int height = bottomUp ? rawHeight : -rawHeight;
  // The pixel offset comes from the header, so anything between the headers and the pixels is
  // skipped.
  in.seekg(Get32(header + 10));
  SetSize(width, height);
  const int row = PaddedRow(width);
  std::vector<char> line(static_cast<size_t>(row));
  for (int i = 0; i < height; ++i) {
    if (!in.read(line.data(), row)) throw std::runtime_error(Format("\"%s\" is truncated", path.c_str()));
    // In a bottom-up file of height 3, file rows 0, 1, 2 go to picture rows 2, 1, 0.
    const int y = bottomUp ? height - 1 - i : i;
    std::memcpy(ScanLine(y), line.data(), static_cast<size_t>(BytesPerLine()));
  }
}

}  // namespace marvo
