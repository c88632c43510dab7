#pragma once

// Frame-hook plug-ins loaded by the "vhook" option. The libraries themselves are loaded once per
// process and stay loaded; each engine keeps its own list of configured plug-in instances.

#include <memory>
#include <string>
#include <vector>

#include "engine/HookPluginApi.h"

namespace marvo {

struct THookPluginEntry {
  THookConfigureProc Configure = nullptr;
  THookProcessProc Process = nullptr;
  THookReleaseProc Release = nullptr;
  void *Context = nullptr;  // the plug-in's own state, made by Configure
  // The plug-in may keep pointers to its words, so they live as long as the entry.
  std::vector<std::unique_ptr<char[]>> Words;
  std::vector<char *> Argv;
};

// The engine's plug-in state. Entries are heap objects so that the context pointer handed to
// Configure stays where it is.
struct THookPlugins {
  std::vector<std::unique_ptr<THookPluginEntry>> Entries;
};

// Result codes of AddHookPlugin.
constexpr int HookOk = 0;
constexpr int HookLoadFailed = -1;
constexpr int HookBadArguments = -2;  // no arguments, or a required entry point is missing
constexpr int HookNoMemory = -12;
constexpr int HookConfigureFailed = -22;

// The process-wide cache of loaded plug-in libraries, keyed by the exact path. Returns the module, or
// nullptr with the loader's error text.
void *LoadHookLibrary(const std::string &path, std::string &error);
bool HookLibraryCached(const std::string &path);
size_t HookLibraryCacheCount();

}  // namespace marvo
