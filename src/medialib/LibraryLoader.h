#pragma once

#include <bitset>
#include <mutex>
#include <string>

namespace marvo {

// The media libraries, in their fixed order of loading.
enum TLibraryKind : int {
  lkCodec = 0,
  lkDevice = 1,
  lkFilter = 2,
  lkFormat = 3,
  lkUtility = 4,
  lkScaler = 5,
  lkHelper = 6,
};
constexpr int LibraryKindCount = 7;

using TLibrarySet = std::bitset<LibraryKindCount>;

TLibrarySet MakeLibrarySet(std::initializer_list<TLibraryKind> kinds);

// What the conversion engine and the preview player need.
extern const TLibrarySet EngineLibrarySet;
extern const TLibrarySet PlayerLibrarySet;

// The libraries are linked at build time. Loading a library means: open its shared object
// (which finds the linked copy), check that its run-time major version is the one we were built
// against, and look up the entry points we rely on. A failure leaves no library of the set loaded.
void SetLibraryFolder(const std::string &folder);
std::string LibraryFolder();
bool LoadLibraries(TLibrarySet set);
void UnloadLibraries(TLibrarySet set);
bool LibrariesLoaded(TLibrarySet set);
bool LibraryLoaded(int index);
std::string LastLoadError();

// The shared object that library `index` is loaded from ("libavcodec.so.59"); the helper library
// is the C library.
std::string LibraryFileName(int index);

// Loads FileName from Folder when Folder holds it, else through the system's search. Returns the
// handle or nullptr.
void *LoadLibraryFrom(const std::string &folder, const std::string &fileName);

// Looks up one entry point; raises std::runtime_error with
// "Load function <name>@<library> error: <text>" when it is missing.
void *BindFunction(const std::string &libraryName, void *module, const std::string &functionName);

// Raised when a caller passes an empty library set.
class EAssertionFailed : public std::logic_error {
 public:
  EAssertionFailed() : std::logic_error("Assertion failure") {}
};

// Process-wide lock around every codec open and close and every stream analysis: these library
// calls must not run concurrently.
std::recursive_mutex &LibraryLock();

// Test seams: load library `index` from another file name (so that loading fails for real), or
// require an extra entry point that does not exist. An empty text restores the normal behaviour.
void SetLibraryFileOverrideForTest(int index, const std::string &fileName);
void SetExtraEntryPointForTest(int index, const std::string &functionName);

}  // namespace marvo
