/*
 * Keeps one handle and one bound flag per library in a process-wide state. LoadLibraries goes
 * through the requested set in index order; LoadOne opens a library through LoadLibraryFrom, and
 * Bind then checks its version and entry points. Bind reports trouble by exception, which LoadOne
 * turns into LastError and a false result, and LoadLibraries then unloads the set. The folder and
 * the test overrides must be set before loading, since a library that is already open and bound is
 * not opened or checked again.
 */
#include "medialib/LibraryLoader.h"

#include <dlfcn.h>

#include <array>
#include <cassert>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// One row of LibraryTable, found by its TLibraryKind value. Name forms the file name only when
// Version is not negative.
struct TLibraryItem {
  const char *Name;
  int Version;                   // build-time major version, -1 for the helper library
  unsigned (*RunTimeVersion)();  // nullptr when it is looked up in the opened library (see below)
  std::vector<const char *> EntryPoints;
};

// libavdevice is reached only through the handle it is opened with, never called directly, so
// the programs do not link it: it brings some fifty libraries of its own (X11, SDL, sound servers,
// cameras) that no conversion uses and that every start of the program would otherwise load,
// about a quarter of marvoconv's start-up, paid again by every task of a Slurm job array.
constexpr char DeviceVersionEntry[] = "avdevice_version";
constexpr char DeviceRegisterEntry[] = "avdevice_register_all";

// Bind takes a null RunTimeVersion to mean "look up avdevice_version in the handle", so the helper
// needs a function of its own. The 0 is not compared, because the helper's Version is -1.
unsigned HelperVersion() {
  return 0;
}

// The entry points each kind must answer for; a missing one means a broken installation.
const std::array<TLibraryItem, LibraryKindCount> &LibraryTable() {
  // The rows must stand in the order of TLibraryKind, because the index alone connects a row with
  // its kind and its status.
  static const std::array<TLibraryItem, LibraryKindCount> table = {{
      {"avcodec",
       LIBAVCODEC_VERSION_MAJOR,
       avcodec_version,
       {"avcodec_find_encoder_by_name", "avcodec_find_decoder", "avcodec_alloc_context3", "avcodec_open2",
        "avcodec_send_packet", "avcodec_receive_frame", "avcodec_send_frame", "avcodec_receive_packet",
        "av_bsf_get_by_name"}},
      {"avdevice", LIBAVDEVICE_VERSION_MAJOR, nullptr, {DeviceVersionEntry, DeviceRegisterEntry}},
      {"avfilter",
       LIBAVFILTER_VERSION_MAJOR,
       avfilter_version,
       {"avfilter_get_by_name", "avfilter_graph_alloc", "avfilter_graph_parse_ptr", "avfilter_graph_config"}},
      {"avformat",
       LIBAVFORMAT_VERSION_MAJOR,
       avformat_version,
       {"avformat_open_input", "avformat_find_stream_info", "av_read_frame", "avformat_alloc_output_context2",
        "avformat_write_header", "av_interleaved_write_frame", "av_write_trailer", "avio_open"}},
      {"avutil",
       LIBAVUTIL_VERSION_MAJOR,
       avutil_version,
       {"av_malloc", "av_free", "av_log_set_callback", "av_opt_set", "av_dict_set", "av_rescale_q"}},
      {"swscale", LIBSWSCALE_VERSION_MAJOR, swscale_version, {"sws_getContext", "sws_scale", "sws_freeContext"}},
      {"c",
       -1,
       HelperVersion,
       {"fclose", "fopen", "fprintf", "fread", "fseek", "ftell", "fwrite", "snprintf", "strtod", "strtok", "strtol",
        "vsprintf"}},
  }};
  return table;
}

// LoadOne leaves Handle and Bound either both set or both cleared. Unloading keeps FileName and
// ExtraEntryPoint, so an override lasts until it is replaced.
struct TLibraryStatus {
  std::string FileName;  // replaces the built file name when not empty (test seam)
  std::string ExtraEntryPoint;
  void *Handle = nullptr;
  bool Bound = false;
};

struct TLoaderState {
  std::string Folder;
  std::string LastError;
  std::array<TLibraryStatus, LibraryKindCount> Status;
};

// A local static is built on first use, so it is ready even for calls made during static
// initialisation.
TLoaderState &State() {
  static TLoaderState state;
  return state;
}

std::string BuiltFileName(int index) {
  const TLibraryItem &item = LibraryTable()[static_cast<size_t>(index)];
  if (item.Version < 0) return "libc.so.6";
  return Format("lib%s.so.%d", item.Name, item.Version);
}

// dlerror clears its text when read, so it is called once here and the result kept.
std::string LastDlError() {
  const char *text = dlerror();
  return text ? std::string(text) : std::string("unknown error");
}

// Throws std::runtime_error on the first check that fails and leaves the status to LoadOne.
// `fileName` serves only the error texts; the lookups go through `handle`.
void Bind(int index, const std::string &fileName, void *handle) {
  const TLibraryItem &item = LibraryTable()[static_cast<size_t>(index)];
  const auto versionOf = item.RunTimeVersion
                             ? item.RunTimeVersion
                             : reinterpret_cast<unsigned (*)()>(BindFunction(fileName, handle, DeviceVersionEntry));
  const unsigned runTime = versionOf();
  // The version is packed as major, minor and micro: 59.37.100 arrives as 3876196, and shifting it
  // right by 16 gives 59. Only the major number must match.
  if (item.Version >= 0 && static_cast<int>(runTime >> 16) != item.Version)
    throw std::runtime_error(Format("Load library %s error: run-time version %u.%u.%u differs from build version %d",
                                    fileName.c_str(), runTime >> 16, (runTime >> 8) & 0xFF, runTime & 0xFF,
                                    item.Version));
  // The addresses are dropped: the lookups only prove that the entry points exist.
  for (const char *name : item.EntryPoints) BindFunction(fileName, handle, name);
  const std::string &extra = State().Status[static_cast<size_t>(index)].ExtraEntryPoint;
  if (!extra.empty()) BindFunction(fileName, handle, extra);
  if (index == lkDevice) {
    void *registerAll = BindFunction(fileName, handle, DeviceRegisterEntry);
    reinterpret_cast<void (*)()>(registerAll)();
    // libavformat now points into libavdevice's tables: it stays in the process for good (as it
    // did while it was linked), whatever unloads it later.
    Dl_info info{};
    // RTLD_NOLOAD opens nothing new; it lets RTLD_NODELETE be added to the copy already in the
    // process. dladdr supplies the path of exactly that copy.
    if (dladdr(registerAll, &info) != 0 && info.dli_fname)
      dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// May be called for a library that is not loaded. Clearing the handle keeps a second call from
// closing it twice.
void UnloadOne(int index) {
  TLibraryStatus &status = State().Status[static_cast<size_t>(index)];
  status.Bound = false;
  if (status.Handle) {
    dlclose(status.Handle);
    status.Handle = nullptr;
  }
}

// Does nothing but return true for a library that is already open and bound.
bool LoadOne(int index) {
  TLoaderState &state = State();
  TLibraryStatus &status = state.Status[static_cast<size_t>(index)];
  const std::string builtName = BuiltFileName(index);
  if (!status.Handle) {
    const std::string file = status.FileName.empty() ? builtName : status.FileName;
    std::string folder = ExtractFilePath(file);
    // A folder in the override name wins over the general one. The delimiter is needed because
    // LoadLibraryFrom joins folder and name as they are.
    if (folder.empty() && !state.Folder.empty()) folder = IncludeTrailingPathDelimiter(state.Folder);
    const std::string name = ExtractFileName(file);
    status.Handle = LoadLibraryFrom(folder, name);
    if (!status.Handle) {
      state.LastError = Format("Load library %s error: %s", (folder + name).c_str(), LastDlError().c_str());
      return false;
    }
  }
  if (!status.Bound) {
    try {
      Bind(index, builtName, status.Handle);
      status.Bound = true;
    } catch (const std::exception &e) {
      state.LastError = e.what();
    }
  }
  // A library that opened but failed its checks is closed again, so the next attempt starts from
  // the file.
  if (!status.Bound) UnloadOne(index);
  return status.Bound;
}

void RequireNotEmpty(TLibrarySet set) {
  if (set.none()) throw EAssertionFailed();
}

}  // namespace

TLibrarySet MakeLibrarySet(std::initializer_list<TLibraryKind> kinds) {
  TLibrarySet set;
  for (TLibraryKind kind : kinds) set.set(kind);
  return set;
}

// Neither set holds lkDevice, so a caller who needs libavdevice has to ask for it explicitly.
const TLibrarySet EngineLibrarySet = MakeLibrarySet({lkCodec, lkFilter, lkFormat, lkUtility, lkScaler, lkHelper});
const TLibrarySet PlayerLibrarySet = MakeLibrarySet({lkCodec, lkFormat, lkUtility, lkScaler});

void SetLibraryFolder(const std::string &folder) {
  State().Folder = folder;
}
std::string LibraryFolder() {
  return State().Folder;
}
std::string LastLoadError() {
  return State().LastError;
}
std::string LibraryFileName(int index) {
  return BuiltFileName(index);
}

bool LoadLibraries(TLibrarySet set) {
  RequireNotEmpty(set);
  for (int i = 0; i < LibraryKindCount; ++i) {
    if (set.test(static_cast<size_t>(i)) && !LoadOne(i)) {
      // This also unloads members of the set that an earlier call had loaded.
      UnloadLibraries(set);
      return false;
    }
  }
  return true;
}

// Loads are not counted: one call undoes any number of earlier LoadLibraries calls for these
// libraries.
void UnloadLibraries(TLibrarySet set) {
  RequireNotEmpty(set);
  for (int i = 0; i < LibraryKindCount; ++i)
    if (set.test(static_cast<size_t>(i))) UnloadOne(i);
}

bool LibrariesLoaded(TLibrarySet set) {
  // Without this check an empty set would count as loaded, as the loop would find nothing missing.
  RequireNotEmpty(set);
  for (int i = 0; i < LibraryKindCount; ++i)
    if (set.test(static_cast<size_t>(i)) && !LibraryLoaded(i)) return false;
  return true;
}

bool LibraryLoaded(int index) {
  // An index out of range is answered with false, not with an exception.
  if (index < 0 || index >= LibraryKindCount) return false;
  const TLibraryStatus &status = State().Status[static_cast<size_t>(index)];
  return status.Handle != nullptr && status.Bound;
}

void *LoadLibraryFrom(const std::string &folder, const std::string &fileName) {
  // A full path never depends on the process's search path or current folder.
  if (!folder.empty() && FileExists(folder + fileName)) return dlopen((folder + fileName).c_str(), RTLD_NOW);
  // Reached only when the folder is empty or lacks the file; a file that is there but fails to
  // open is not searched for elsewhere. RTLD_NOW makes unresolved symbols fail here and not at a
  // later call.
  return dlopen(fileName.c_str(), RTLD_NOW);
}

void *BindFunction(const std::string &libraryName, void *module, const std::string &functionName) {
  // Clears an older error, so that the text read after a failed lookup belongs to this dlsym.
  dlerror();
  void *address = dlsym(module, functionName.c_str());
  if (!address)
    throw std::runtime_error(
        Format("Load function %s@%s error: %s", functionName.c_str(), libraryName.c_str(), LastDlError().c_str()));
  return address;
}

// Recursive, so a thread that already holds the lock can take it again in a nested call.
std::recursive_mutex &LibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}

void SetLibraryFileOverrideForTest(int index, const std::string &fileName) {
  State().Status[static_cast<size_t>(index)].FileName = fileName;
}

// Bind looks the name up, so it takes effect only when the library is next bound.
void SetExtraEntryPointForTest(int index, const std::string &functionName) {
  State().Status[static_cast<size_t>(index)].ExtraEntryPoint = functionName;
}

}  // namespace marvo
