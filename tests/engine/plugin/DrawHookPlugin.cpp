// A frame-hook plug-in for the transcode tests: paints a white square from (8, 8) to (31, 31) on
// every 4:2:0 picture it is given and counts the pictures.

#include "engine/HookPluginApi.h"

#define HOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int Yuv420p = 0;  // the libraries' number of planar 4:2:0
int ProcessedCount = 0;

void Fill(uint8_t *plane, int stride, int from, int to, uint8_t value) {
  for (int y = from; y < to; ++y)
    for (int x = from; x < to; ++x) plane[y * stride + x] = value;
}

}  // namespace

HOOK_EXPORT void Process(void *, THookPicture *picture, int pixFmt, int width, int height, int64_t) {
  ++ProcessedCount;
  if (pixFmt != Yuv420p || width < 32 || height < 32) return;
  Fill(picture->data[0], picture->linesize[0], 8, 32, 235);
  Fill(picture->data[1], picture->linesize[1], 4, 16, 128);
  Fill(picture->data[2], picture->linesize[2], 4, 16, 128);
}

HOOK_EXPORT int DrawHookProcessedCount() {
  return ProcessedCount;
}
