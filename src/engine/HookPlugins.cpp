/*
 * Loads frame-hook libraries and runs the configured plug-ins on pictures. Modules sit in one
 * process-wide cache behind a mutex, while each engine owns its list of entries. AddHookPlugin
 * loads the library, looks up its entry points, copies the arguments and calls Configure; only an
 * entry that passes all of this joins the list. ProcessHookPlugins then calls the entries in the
 * order they were added, and ReleaseHookPlugins ends their use.
 */
#include "engine/HookPlugins.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

struct THookLibraryCache {
  std::mutex Lock;
  std::map<std::string, void *> Modules;  // never unloaded: plug-in code may still be referenced
};

THookLibraryCache &Cache() {
  static THookLibraryCache cache;
  return cache;
}

template <typename T>
T EntryPoint(void *module, const char *name) {
  return reinterpret_cast<T>(dlsym(module, name));
}

}  // namespace

// The lock is held across dlopen, so two threads asking for the same path load it once. A failure
// is not cached, and the next call tries again.
void *LoadHookLibrary(const std::string &path, std::string &error) {
  THookLibraryCache &cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  const auto found = cache.Modules.find(path);
  if (found != cache.Modules.end()) return found->second;
  // Clears any earlier loader error, so that the text read below belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a conversion.
  // RTLD_LOCAL keeps the equally named entry points of different plug-ins apart.
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *text = dlerror();
    error = text ? text : "cannot load " + path;
    return nullptr;
  }
  cache.Modules.emplace(path, module);
  return module;
}

bool HookLibraryCached(const std::string &path) {
  THookLibraryCache &cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  return cache.Modules.count(path) != 0;
}

size_t HookLibraryCacheCount() {
  THookLibraryCache &cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  return cache.Modules.size();
}

int TCustomFFmpeg::AddHookPlugin(const std::vector<std::string> &args) {
  if (args.empty()) return HookBadArguments;
  const std::string &path = args[0];
  // Only a full path names the plug-in: a bare name would let the loader's search path (or the
  // current folder) decide which code runs inside the converter.
  if (path.empty() || path[0] != '/') {
    av_log(nullptr, AV_LOG_ERROR, "%s: a frame-hook plug-in must be named by its full path\n", path.c_str());
    return HookLoadFailed;
  }
  std::string error;
  void *module = LoadHookLibrary(path, error);
  if (!module) {
    av_log(nullptr, AV_LOG_ERROR, "%s\n", error.c_str());
    return HookLoadFailed;
  }

  std::unique_ptr<THookPluginEntry> entry(new (std::nothrow) THookPluginEntry);
  if (!entry) return HookNoMemory;
  entry->Configure = EntryPoint<THookConfigureProc>(module, "Configure");
  entry->Process = EntryPoint<THookProcessProc>(module, "Process");
  entry->Release = EntryPoint<THookReleaseProc>(module, "Release");
  if (!entry->Process) {
    av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", path.c_str());
    return HookBadArguments;
  }
  // Without Configure there is no way to hand over extra words, so they are refused rather than
  // dropped.
  if (!entry->Configure && args.size() > 1) {
    av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", path.c_str());
    return HookBadArguments;
  }

  for (const std::string &word : args) {
    std::unique_ptr<char[]> copy(new char[word.size() + 1]);
    std::memcpy(copy.get(), word.c_str(), word.size() + 1);
    // The pointer is taken before the move; moving the unique_ptr leaves the characters where they
    // are, so Argv stays valid as Words grows.
    entry->Argv.push_back(copy.get());
    entry->Words.push_back(std::move(copy));
  }
  entry->Argv.push_back(nullptr);
  if (entry->Configure) {
    // The closing null is not counted: a path and two words give argc 3, argvHigh 2 and four Argv
    // elements.
    const int argc = static_cast<int>(args.size());
    if (entry->Configure(&entry->Context, argc, entry->Argv.data(), argc - 1) != 0) {
      av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", path.c_str());
      return HookConfigureFailed;
    }
  }
  HookPlugins.Entries.push_back(std::move(entry));
  return HookOk;
}

// Each plug-in sees the changes that earlier ones made to the picture.
void TCustomFFmpeg::ProcessHookPlugins(THookPicture *picture, int pixFmt, int width, int height, int64_t pts) {
  for (const std::unique_ptr<THookPluginEntry> &entry : HookPlugins.Entries)
    entry->Process(entry->Context, picture, pixFmt, width, height, pts);
}

// Release runs before the entries are destroyed, since a plug-in may still use its argument words.
// The libraries stay loaded.
void TCustomFFmpeg::ReleaseHookPlugins() {
  for (const std::unique_ptr<THookPluginEntry> &entry : HookPlugins.Entries)
    if (entry->Release) entry->Release(entry->Context);
  HookPlugins.Entries.clear();
}

}  // namespace marvo
