#pragma once

// SDL2 for the preview player: sound devices, timers and the event subsystem. Like the media
// libraries, SDL is linked at build time; loading it means opening its shared object, checking that
// its run-time major version is the one we were built against and looking up the entry points the
// player uses. Video is never initialised: the player hands its pictures to a display of its own.

#include <string>

namespace marvo {

// `folder` is searched first (like the media libraries' folder); an empty folder uses the system's
// search. False with SDLLastError() on failure; nothing stays loaded then.
bool LoadSDL(const std::string &folder);
void UnloadSDL();
bool SDLLoaded();
std::string SDLLastError();

// The shared object SDL is loaded from ("libSDL2-2.0.so.0").
std::string SDLFileName();

// SDL's last error text with white space trimmed.
std::string SDLErrorText();

// Holds SDL's audio, timer and event subsystems initialised while it lives. Uses are counted, so
// that one player's end never shuts the sound of another player off.
class TSdlUse {
 public:
  TSdlUse() = default;
  ~TSdlUse() { Release(); }
  TSdlUse(const TSdlUse &) = delete;
  TSdlUse &operator=(const TSdlUse &) = delete;

  // False with SDLErrorText() when SDL cannot be initialised; holding a use already answers true.
  bool Acquire();
  void Release();
  bool Held() const { return FHeld; }

 private:
  bool FHeld = false;
};

// Test seams: load SDL from another file name (so that loading fails for real), or require an
// extra entry point that does not exist. An empty text restores the normal behaviour.
void SetSDLFileOverrideForTest(const std::string &fileName);
void SetSDLExtraEntryPointForTest(const std::string &functionName);

}  // namespace marvo
