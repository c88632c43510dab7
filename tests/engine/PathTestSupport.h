#pragma once

// Fixtures and picture checks shared by the tests of the output paths and the frame hooks.

#include <cstdint>
#include <string>
#include <vector>

#include "TranscodeTestSupport.h"

namespace marvo::test {

// 160x120, 10 fps, 1 s, lossless: red top-left, lime top-right, blue bottom-left, white bottom-right.
std::string QuadrantsMkv();

constexpr uint32_t Red = 0xFF0000;
constexpr uint32_t Lime = 0x00FF00;
constexpr uint32_t Blue = 0x0000FF;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t Magenta = 0xFF00FF;

struct TSpot {
  int X;
  int Y;
  uint32_t Rgb;  // 0xRRGGBB
};

// The colour of a decoded BGR picture at the spot is within `tolerance` of its colour in each component.
::testing::AssertionResult ColourNear(const std::vector<unsigned char> &bgr, int width, const TSpot &spot,
                                      int tolerance = 24);

// Pictures of the first video stream, counted by decoding.
int VideoFrameCount(const std::string &path);

}  // namespace marvo::test
