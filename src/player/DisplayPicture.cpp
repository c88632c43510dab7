/*
 * Sizes and fills a picture's pixels, whose count stays width times height.
 */
#include "player/DisplayPicture.h"

#include <algorithm>

namespace marvo {

void TDisplayPicture::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    FWidth = 0;
    FHeight = 0;
    FPixels.clear();
    // Clearing alone keeps the capacity; this asks for the memory back.
    FPixels.shrink_to_fit();
    return;
  }
  FWidth = width;
  FHeight = height;
  // Widened first, so the product is not computed in int; shrinking keeps the capacity.
  FPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
}

void TDisplayPicture::Fill(uint8_t red, uint8_t green, uint8_t blue) {
  std::fill(FPixels.begin(), FPixels.end(), Word(red, green, blue));
}

}  // namespace marvo
