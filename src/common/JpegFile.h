#pragma once

#include <string>

#include "common/Bitmap.h"

namespace marvo {

// Writes the bitmap as a JPEG file of the given quality (1 to 100; values outside are clamped).
// The file appears complete or not at all: it is written beside its final name and renamed. Throws
// std::runtime_error with the reason when it cannot be written.
void SaveJpeg(const TBitmap &bitmap, const std::string &path, int quality);

// Reads a JPEG file (grey, colour or CMYK) into the bitmap. Throws std::runtime_error with the
// reason when the file cannot be read or is not a JPEG picture.
void LoadJpeg(const std::string &path, TBitmap &bitmap);

}  // namespace marvo
