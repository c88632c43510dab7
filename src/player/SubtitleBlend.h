#pragma once

// Bitmap subtitles drawn into a 4:2:0 picture. Palettes are turned from RGBA into YUVA once, when
// the subtitle is decoded; blending then works on the picture's own planes.

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace marvo {

// 0xAARRGGBB -> 0xAAYYUUVV (BT.601 studio range, 10-bit fixed point).
uint32_t RgbaToYuva(uint32_t argb);

// Rewrites every palette entry of every rectangle of a bitmap subtitle.
void ConvertSubtitlePalettes(AVSubtitle &subtitle);

struct TYuvPlanes {
  uint8_t *Y = nullptr;
  uint8_t *U = nullptr;
  uint8_t *V = nullptr;
  int YPitch = 0;
  int UPitch = 0;
  int VPitch = 0;
};

// Blends one rectangle (palette already YUVA) into a width x height picture; the rectangle is
// clipped to the picture first.
void BlendSubtitle(const TYuvPlanes &planes, const AVSubtitleRect &rect, int width, int height);

}  // namespace marvo
