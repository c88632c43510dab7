#pragma once

// Errors the media libraries log against a decoder, for whoever shows its pictures. A decoder that
// conceals a damaged slice hands out its picture as usual and, for some codecs (HEVC), marks
// nothing on it: the line it logs is the only sign of the damage.
//
// A watch is known by a token that its owner puts into the decoder context's `opaque` before the
// decoder is opened, so that the codec's own frame threads, which log through copies of the
// context, carry it too. One log callback serves the process: the conversion engine installs its
// own, which calls NoteLibraryLog; a program without the engine gets, from InstallLibraryLogWatch,
// one that prints as the library would and notes the errors. The engine's callback wins, whichever
// comes first.

#include <atomic>

namespace marvo {

class TDecoderErrorWatch {
 public:
  TDecoderErrorWatch();
  // No note reaches the watch once this has returned.
  ~TDecoderErrorWatch();
  TDecoderErrorWatch(const TDecoderErrorWatch &) = delete;
  TDecoderErrorWatch &operator=(const TDecoderErrorWatch &) = delete;

  void *Token() { return this; }
  // Whether the decoder logged an error since the last call (any thread).
  bool TakeError() { return FError.exchange(false); }

 private:
  friend void NoteLibraryLog(void *object, int level);
  std::atomic<bool> FError{false};
};

// Notes a library log line of `level` logged against `object`; for the process's log callback.
void NoteLibraryLog(void *object, int level);

// Installs the plain callback (the library's printing plus the notes) unless the engine's is
// installed. Idempotent.
void InstallLibraryLogWatch();
// The engine's callback is installed: InstallLibraryLogWatch leaves it in place.
void LibraryLogClaimed();

}  // namespace marvo
