#include "medialib/DecoderErrorWatch.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace marvo {

namespace {

struct TWatches {
  std::mutex Lock;
  std::vector<TDecoderErrorWatch *> Live;
  bool Claimed = false;    // the engine's callback is in place
  bool Installed = false;  // ours is
};

TWatches &Watches() {
  static TWatches watches;
  return watches;
}

void PrintAndNote(void *object, int level, const char *format, va_list args) {
  NoteLibraryLog(object, level);
  av_log_default_callback(object, level, format, args);
}

}  // namespace

TDecoderErrorWatch::TDecoderErrorWatch() {
  TWatches &watches = Watches();
  std::lock_guard<std::mutex> lock(watches.Lock);
  watches.Live.push_back(this);
}

TDecoderErrorWatch::~TDecoderErrorWatch() {
  TWatches &watches = Watches();
  std::lock_guard<std::mutex> lock(watches.Lock);
  watches.Live.erase(std::remove(watches.Live.begin(), watches.Live.end(), this), watches.Live.end());
}

void NoteLibraryLog(void *object, int level) {
  if (level > AV_LOG_ERROR || !object) return;
  // Only a decoder context's `opaque` may hold a token; other objects are not looked into.
  const AVClass *objectClass = *static_cast<const AVClass *const *>(object);
  if (objectClass != avcodec_get_class()) return;
  const void *token = static_cast<const AVCodecContext *>(object)->opaque;
  if (!token) return;
  TWatches &watches = Watches();
  std::lock_guard<std::mutex> lock(watches.Lock);
  // The token is only trusted when it is a live watch: another owner may use `opaque` otherwise.
  for (TDecoderErrorWatch *watch : watches.Live)
    if (watch == token) watch->FError = true;
}

void InstallLibraryLogWatch() {
  TWatches &watches = Watches();
  std::lock_guard<std::mutex> lock(watches.Lock);
  if (watches.Claimed || watches.Installed) return;
  watches.Installed = true;
  av_log_set_callback(PrintAndNote);
}

void LibraryLogClaimed() {
  TWatches &watches = Watches();
  std::lock_guard<std::mutex> lock(watches.Lock);
  watches.Claimed = true;
}

}  // namespace marvo
