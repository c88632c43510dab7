// A frame-hook plug-in for the loader's tests. It records how it was called so that the tests can
// check the contract; built three times, with and without some entry points.

#include <cstring>
#include <string>

#include "engine/HookPluginApi.h"

#define HOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TPluginState {
  int Processed = 0;
};

std::string LastWords;
int ProcessedCount = 0;
int ReleasedCount = 0;

}  // namespace

#ifndef TEST_HOOK_WITHOUT_CONFIGURE
// Refuses the word "fail"; any argument layout other than the documented one also fails.
HOOK_EXPORT int Configure(void **context, int argc, char *argv[], int argvHigh) {
  if (argc < 1 || argvHigh != argc - 1 || argv[argc] != nullptr) return 1;
  std::string words;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "fail") == 0) return 1;
    if (i > 0) words += "|";
    words += argv[i];
  }
  LastWords = words;
  *context = new TPluginState;
  return 0;
}
#endif

#ifndef TEST_HOOK_WITHOUT_PROCESS
// Inverts the first byte of the picture so that the caller can see the plug-in ran.
HOOK_EXPORT void Process(void *context, THookPicture *picture, int, int, int, int64_t) {
  ++ProcessedCount;
  if (context) ++static_cast<TPluginState *>(context)->Processed;
  if (picture && picture->data[0]) picture->data[0][0] = static_cast<uint8_t>(255 - picture->data[0][0]);
}
#endif

HOOK_EXPORT void Release(void *context) {
  ++ReleasedCount;
  delete static_cast<TPluginState *>(context);
}

HOOK_EXPORT const char *TestHookLastWords() {
  return LastWords.c_str();
}
HOOK_EXPORT int TestHookProcessedCount() {
  return ProcessedCount;
}
HOOK_EXPORT int TestHookReleasedCount() {
  return ReleasedCount;
}
