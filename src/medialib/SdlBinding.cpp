/*
 * Opens the SDL shared object, checks it and counts the uses of its subsystems. One process-wide
 * state holds the handle, the bound flag, the last error and the test overrides, and one mutex
 * guards it. LoadSDL opens the file and then binds it; a failure in either step leaves a message
 * for SDLLastError and no handle. TSdlUse takes the same mutex around SDL's own initialise and
 * quit calls, but does not check that LoadSDL has succeeded.
 */
#include "medialib/SdlBinding.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

namespace {

constexpr const char *SdlSharedObject = "libSDL2-2.0.so.0";

// The entry points the player relies on; a missing one means a broken installation.
constexpr const char *SdlEntryPoints[] = {
    "SDL_InitSubSystem", "SDL_QuitSubSystem",   "SDL_GetError",         "SDL_GetVersion",       "SDL_AddTimer",
    "SDL_RemoveTimer",   "SDL_OpenAudioDevice", "SDL_PauseAudioDevice", "SDL_CloseAudioDevice",
};

constexpr Uint32 PlayerSubsystems = SDL_INIT_AUDIO | SDL_INIT_TIMER | SDL_INIT_EVENTS;

struct TSdlState {
  std::mutex Lock;
  std::string FileOverride;
  std::string ExtraEntryPoint;
  std::string LastError;
  void *Handle = nullptr;
  bool Bound = false;
};

// Built on the first call, which C++ makes thread-safe. Callers take Lock themselves before they
// touch the other fields.
TSdlState &State() {
  static TSdlState state;
  return state;
}

// Throws on a mismatch, and LoadSDL turns the exception into LastError. It reads the state without
// locking because LoadSDL already holds the mutex. Only the major number counts: built against 2,
// any 2.x.y passes.
void Bind(void *handle) {
  SDL_version runTime;
  SDL_GetVersion(&runTime);
  if (runTime.major != SDL_MAJOR_VERSION)
    throw std::runtime_error(Format("Load library %s error: run-time version %d.%d.%d differs from build version %d",
                                    SdlSharedObject, runTime.major, runTime.minor, runTime.patch, SDL_MAJOR_VERSION));
  for (const char *name : SdlEntryPoints) BindFunction(SdlSharedObject, handle, name);
  if (!State().ExtraEntryPoint.empty()) BindFunction(SdlSharedObject, handle, State().ExtraEntryPoint);
}

// The caller must hold Lock. The mutex is not recursive, so LoadSDL would deadlock if it called
// UnloadSDL to clean up.
void UnloadLocked(TSdlState &state) {
  state.Bound = false;
  if (state.Handle) {
    dlclose(state.Handle);
    state.Handle = nullptr;
  }
}

}  // namespace

bool LoadSDL(const std::string &folder) {
  TSdlState &state = State();
  std::lock_guard<std::mutex> lock(state.Lock);
  // An open handle is reused, so a new folder or file override takes effect only after an unload.
  if (!state.Handle) {
    const std::string file = state.FileOverride.empty() ? SdlSharedObject : state.FileOverride;
    const std::string searched = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
    state.Handle = LoadLibraryFrom(searched, file);
    if (!state.Handle) {
      const char *text = dlerror();
      state.LastError = Format("Load library %s error: %s", (searched + file).c_str(), text ? text : "unknown error");
      return false;
    }
  }
  if (!state.Bound) {
    try {
      Bind(state.Handle);
      state.Bound = true;
    } catch (const std::exception &e) {
      state.LastError = e.what();
      UnloadLocked(state);
    }
  }
  return state.Bound;
}

void UnloadSDL() {
  std::lock_guard<std::mutex> lock(State().Lock);
  UnloadLocked(State());
}

bool SDLLoaded() {
  std::lock_guard<std::mutex> lock(State().Lock);
  return State().Handle != nullptr && State().Bound;
}

std::string SDLLastError() {
  std::lock_guard<std::mutex> lock(State().Lock);
  return State().LastError;
}

std::string SDLFileName() {
  return SdlSharedObject;
}

std::string SDLErrorText() {
  return Trim(SDL_GetError());
}

bool TSdlUse::Acquire() {
  if (FHeld) return true;
  TSdlState &state = State();
  std::lock_guard<std::mutex> lock(state.Lock);
  // SDL counts subsystem initialisations itself, but not under a lock of its own; ours keeps two
  // players starting and stopping at once from racing inside it.
  if (SDL_InitSubSystem(PlayerSubsystems) != 0) return false;
  // Set only after success, so a failed Acquire leaves nothing for Release to undo.
  FHeld = true;
  return true;
}

void TSdlUse::Release() {
  if (!FHeld) return;
  TSdlState &state = State();
  std::lock_guard<std::mutex> lock(state.Lock);
  // The same mask as in Acquire keeps SDL's counts paired: with two players they go 1, 2, then 1
  // when one stops, and the sound stays on.
  SDL_QuitSubSystem(PlayerSubsystems);
  FHeld = false;
}

void SetSDLFileOverrideForTest(const std::string &fileName) {
  std::lock_guard<std::mutex> lock(State().Lock);
  State().FileOverride = fileName;
}

void SetSDLExtraEntryPointForTest(const std::string &functionName) {
  std::lock_guard<std::mutex> lock(State().Lock);
  State().ExtraEntryPoint = functionName;
}

}  // namespace marvo
