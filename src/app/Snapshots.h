#pragma once

// The progress window's pictures without its widgets: the current frame of the running task, taken
// on the worker thread and read on the main thread, and the snapshot files written from it.

#include <mutex>
#include <string>
#include <vector>

#include "app/IniFile.h"
#include "common/Bitmap.h"

namespace marvo {

// The frame bitmap. The worker thread copies every frame in; the window copies the latest out to
// paint or save it. Each copy holds the lock only for the copy.
class TFrameCapture {
 public:
  // Takes the frame when it has a size; an empty frame leaves the last one.
  void Capture(const TBitmap &frame);
  // The latest frame; false (and `frame` untouched) before the first one.
  bool Latest(TBitmap &frame) const;
  void Clear();

 private:
  mutable std::mutex FLock;
  TBitmap FFrame;
};

// What the [settings] section says about snapshots, with the defaults of a fresh installation.
struct TSnapshotSettings {
  std::string Folder;
  bool FullSize = true;
  bool SmallSize = true;
  bool Bmp = true;
  bool Jpg = true;
  int Quality = 30;
};
TSnapshotSettings ReadSnapshotSettings(const TIniDocument &settings);

// The number the next snapshot in `folder` takes: one more than the highest there (1 for an empty
// folder, whose first snapshot keeps the plain names).
int NextSnapshotNumber(const std::string &folder);
// "Snapshot_full.bmp" for the first snapshot, "Snapshot_full_2.bmp" for the second, and so on.
std::string SnapshotName(const char *size, int number, const char *extension);

struct TSnapshotResult {
  std::vector<std::string> Written;  // full paths, in the order written
  std::string Folder;                // where they went, with a trailing separator
  int Number = 0;                    // the snapshot's number in that folder
  // Set when the snapshot folder could not be created and the default folder was used (and stored).
  std::string Warning;
};

// Writes the switched-on pictures into the snapshot folder, in the order full BMP, small BMP, full
// JPG, small JPG, numbered after the earlier snapshots: "full" is the frame at its own size, "small" the
// preview's picture. A folder that cannot be created falls back to the default one. A picture that
// cannot be written throws std::runtime_error with the reason; the pictures before it stay.
TSnapshotResult WriteSnapshots(const TBitmap &full, const TBitmap &small, TIniFile &settings);

}  // namespace marvo
