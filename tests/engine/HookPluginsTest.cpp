/*
 * Loads small shared libraries as frame hooks through the engine and checks how they are
 * configured, run, released and cached. The engine's result codes and log lines show one side of
 * each call; the other side is read from functions that the test library itself exports. Those
 * counters live in the loaded library and outlast a single engine, so the tests compare
 * differences rather than absolute values.
 */
#include <dlfcn.h>

#include "EngineTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// Reads one of the test plug-in's own counters; the library stays loaded through the cache.
template <typename T>
T PluginFunction(const char *path, const char *name) {
  // RTLD_NOLOAD yields a handle only if the library is loaded already, so asking for a counter
  // never loads a fresh copy. The handle still adds a reference, which the dlclose below gives
  // back; the function pointer stays valid only while someone else holds the library.
  void *module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return nullptr;
  auto function = reinterpret_cast<T>(dlsym(module, name));
  dlclose(module);
  return function;
}

int Counter(const char *name) {
  auto function = PluginFunction<int (*)()>(TEST_HOOK_FULL, name);
  // -1 is no possible count, so it marks a library that is not loaded or a function that is not
  // there.
  return function ? function() : -1;
}

std::string LastWords() {
  auto function = PluginFunction<const char *(*)()>(TEST_HOOK_FULL, "TestHookLastWords");
  return function ? function() : "";
}

class HookPluginsTest : public EngineTest {};

}  // namespace

TEST_F(HookPluginsTest, ResultCodes) {
  struct TCase {
    std::vector<std::string> Args;
    int Result;
    std::string Log;  // expected library log line, "" = none checked
  };
  const std::string noProcess = TEST_HOOK_NOPROCESS;
  const std::string noConfigure = TEST_HOOK_NOCONFIGURE;
  const std::string full = TEST_HOOK_FULL;
  // The first argument is the library's path and the rest are words for its Configure function. A
  // library without Configure is accepted as long as there are no words to hand over.
  const std::vector<TCase> cases = {
      {{}, HookBadArguments, ""},
      {{"hook.so"}, HookLoadFailed, "hook.so: a frame-hook plug-in must be named by its full path\n"},
      {{"/nonexistent/hook.so"}, HookLoadFailed, "/nonexistent/hook.so: cannot open shared object file"},
      {{noProcess}, HookBadArguments, "Failed to find Process entrypoint in " + noProcess + "\n"},
      {{noConfigure, "word"}, HookBadArguments, "Failed to find Configure entrypoint in " + noConfigure + "\n"},
      {{noConfigure}, HookOk, ""},
      {{full, "fail"}, HookConfigureFailed, "Failed to Configure " + full + "\n"},
      {{full, "a", "b"}, HookOk, ""},
  };
  // Counts the successes, so that each failure is also seen to leave the list alone: it stays 0
  // for five rows, then goes 1, 1, 2.
  size_t entries = 0;
  for (const TCase &c : cases) {
    // Calling back() on an empty vector is undefined, and the first row has no arguments.
    SCOPED_TRACE(c.Args.empty() ? "(no arguments)" : c.Args.back());
    ClearLibraryLog();
    EXPECT_EQ(Engine->AddHookPlugin(c.Args), c.Result);
    if (c.Result == HookOk) ++entries;
    EXPECT_EQ(Engine->HookPlugins.Entries.size(), entries);
    if (!c.Log.empty()) {
      EXPECT_TRUE(LibraryLogContains(c.Log));
    }
  }
}

TEST_F(HookPluginsTest, ConfigureProcessAndReleaseFollowTheContract) {
  const int processed = Counter("TestHookProcessedCount");
  const int released = Counter("TestHookReleasedCount");
  ASSERT_EQ(Engine->AddHookPlugin({TEST_HOOK_FULL, "x", "y z"}), HookOk);
  // The library reports its words joined by bars, path first. "y z" arrives as one word, so the
  // engine does not split arguments given as a list.
  EXPECT_EQ(LastWords(), std::string(TEST_HOOK_FULL) + "|x|y z");

  uint8_t pixels[16] = {10};
  THookPicture picture = {{pixels, nullptr, nullptr, nullptr}, {4, 0, 0, 0}};
  Engine->ProcessHookPlugins(&picture, 0, 4, 4, 40000);
  // 10 became 245, which is 255 - 10: the hook worked directly on the caller's buffer.
  EXPECT_EQ(pixels[0], 245);
  EXPECT_EQ(Counter("TestHookProcessedCount"), processed + 1);

  Engine->ReleaseHookPlugins();
  EXPECT_EQ(Counter("TestHookReleasedCount"), released + 1);
  EXPECT_TRUE(Engine->HookPlugins.Entries.empty());

  // The engine releases what is left when it goes.
  ASSERT_EQ(Engine->AddHookPlugin({TEST_HOOK_FULL}), HookOk);
  Engine.reset();
  // One release came from the explicit call and one from destroying the engine. The counter can
  // still be read because the library cache outlives the engine.
  EXPECT_EQ(Counter("TestHookReleasedCount"), released + 2);
}

TEST_F(HookPluginsTest, VhookOptionSplitsItsWords) {
  // Without a bar the text is split at spaces, and runs of spaces make no empty words.
  Engine->DispatchOption("vhook", std::string(TEST_HOOK_FULL) + "  -a  1");
  EXPECT_TRUE(Engine->UsingHooks);
  EXPECT_EQ(LastWords(), std::string(TEST_HOOK_FULL) + "|-a|1");
  // With bars the spaces belong to the words, and the empty word between two bars is dropped.
  Engine->DispatchOption("vhook", std::string(TEST_HOOK_FULL) + "|text with spaces||b");
  EXPECT_EQ(LastWords(), std::string(TEST_HOOK_FULL) + "|text with spaces|b");
  EXPECT_EQ(Engine->HookPlugins.Entries.size(), 2u);

  const std::string failing = std::string(TEST_HOOK_FULL) + " fail";
  try {
    Engine->DispatchOption("vhook", failing);
    // Without this a call that threw nothing would pass unnoticed.
    FAIL() << "no exception";
  } catch (const FFmpegException &e) {
    EXPECT_EQ(e.what(), "Failed to add video hook function: " + failing);
  }
  std::string tooMany = TEST_HOOK_FULL;
  // The path and MaxHookWords further words make one word more than MaxHookWords.
  for (int i = 0; i < MaxHookWords; ++i) tooMany += " w";
  EXPECT_THROW(Engine->DispatchOption("vhook", tooMany), FFmpegException);
  EXPECT_EQ(Engine->HookPlugins.Entries.size(), 2u);
}

TEST_F(HookPluginsTest, LibrariesAreLoadedOncePerPath) {
  ASSERT_EQ(Engine->AddHookPlugin({TEST_HOOK_FULL}), HookOk);
  // Earlier tests in the same process may have filled the cache, so only a change in its size
  // counts.
  const size_t cached = HookLibraryCacheCount();
  EXPECT_TRUE(HookLibraryCached(TEST_HOOK_FULL));
  // A second engine shows that the cache is shared between engines and not kept by each one.
  TCustomFFmpeg other;
  ASSERT_EQ(other.AddHookPlugin({TEST_HOOK_FULL}), HookOk);
  EXPECT_EQ(HookLibraryCacheCount(), cached);
  EXPECT_FALSE(HookLibraryCached("/nonexistent/hook.so"));
}
