/*
 * Hands the latest frame from one thread to another under a mutex, and saves up to four pictures
 * from two bitmaps. WriteSnapshots takes the switches and the JPEG quality from
 * ReadSnapshotSettings, settles the folder, then saves one picture after another until it is done
 * or a save throws.
 */
#include "app/Snapshots.h"

#include "app/SettingsFolder.h"
#include "app/SettingsKeys.h"
#include "common/JpegFile.h"
#include "common/Paths.h"

namespace marvo {

void TFrameCapture::Capture(const TBitmap &frame) {
  if (frame.Empty()) return;
  std::lock_guard<std::mutex> lock(FLock);
  FFrame = frame;
}

bool TFrameCapture::Latest(TBitmap &frame) const {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFrame.Empty()) return false;
  frame = FFrame;
  return true;
}

void TFrameCapture::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FFrame = TBitmap();
}

TSnapshotSettings ReadSnapshotSettings(const TIniDocument &doc) {
  namespace k = marvo::settings;
  // Only a stored 1 means on: a missing key reads as 1, while 0 or 2 switches the option off.
  const auto flag = [&](const char *key) { return doc.ReadInteger(k::Section, key, 1) == 1; };
  TSnapshotSettings s;
  s.Folder = doc.ReadString(k::Section, k::SnapOutPutDir, DefaultSnapshotFolder());
  s.FullSize = flag(k::SnapFullSize);
  s.SmallSize = flag(k::SnapSmallSize);
  s.Bmp = flag(k::SnapBmp);
  s.Jpg = flag(k::SnapJpg);
  s.Quality = doc.ReadInteger(k::Section, k::JpgCmp, k::JpgCmpDefault);
  return s;
}

TSnapshotResult WriteSnapshots(const TBitmap &full, const TBitmap &small, TIniFile &settings) {
  TSnapshotSettings s = ReadSnapshotSettings(settings.Load());
  TSnapshotResult result;
  // Replaces the folder read above; a warning raised on the way ends up in the result.
  s.Folder = PrepareSettingsFolder(settings, settings::SnapOutPutDir, DefaultSnapshotFolder(),
                                   [&](const std::string &text) { result.Warning = text; });
  // File names are appended directly, so "/tmp/a" has to become "/tmp/a/".
  if (s.Folder.empty() || s.Folder.back() != '/') s.Folder += '/';
  struct TPicture {
    bool On;
    const TBitmap &Bitmap;
    const char *Name;
    bool Jpeg;
  };
  const TPicture pictures[] = {
      {s.FullSize && s.Bmp, full, "Snapshot_full.bmp", false},
      {s.SmallSize && s.Bmp, small, "Snapshot_small.bmp", false},
      {s.FullSize && s.Jpg, full, "Snapshot_full.jpg", true},
      {s.SmallSize && s.Jpg, small, "Snapshot_small.jpg", true},
  };
  for (const TPicture &p : pictures) {
    // A picture that is switched on but empty is skipped without a warning.
    if (!p.On || p.Bitmap.Empty()) continue;
    const std::string path = s.Folder + p.Name;
    if (p.Jpeg)
      SaveJpeg(p.Bitmap, path, s.Quality);
    else
      p.Bitmap.SaveToFile(path);
    // A save that throws never gets here.
    result.Written.push_back(path);
  }
  return result;
}

}  // namespace marvo
