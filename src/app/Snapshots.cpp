/*
 * Hands the latest frame from one thread to another and saves pictures as numbered files.
 * TFrameCapture guards its single bitmap with a mutex and copies it in and out, so no caller holds
 * a reference to the shared one. WriteSnapshots takes bitmaps from its caller, reads the settings,
 * settles the folder, picks one number for the whole set and then writes each picture that is
 * switched on.
 */
#include "app/Snapshots.h"

#include <algorithm>
#include <filesystem>
#include <regex>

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

// Latest returns false after this until another frame with a size is captured.
void TFrameCapture::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FFrame = TBitmap();
}

TSnapshotSettings ReadSnapshotSettings(const TIniDocument &doc) {
  namespace k = marvo::settings;
  // A missing key counts as on; a stored number other than 1 switches the picture off.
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

int NextSnapshotNumber(const std::string &folder) {
  // "Snapshot_full.bmp" is the first; later ones carry their number before the extension.
  static const std::regex name(R"(Snapshot_(full|small)(_([0-9]{1,9}))?\.(bmp|jpg))");
  int highest = 0;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the result is 1.
  for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
    std::smatch match;
    // The name needs its own variable because the match refers to its characters.
    const std::string file = entry.path().filename().string();
    if (!std::regex_match(file, match, name)) continue;
    // A plain name counts as 1 and "Snapshot_small_7.jpg" as 7, so the next number is 8. The
    // pattern takes at most nine digits, which fit an int.
    highest = std::max(highest, match[3].matched ? std::stoi(match[3].str()) : 1);
  }
  return highest + 1;
}

std::string SnapshotName(const char *size, int number, const char *extension) {
  const std::string numbered = number > 1 ? "_" + std::to_string(number) : "";
  return std::string("Snapshot_") + size + numbered + "." + extension;
}

TSnapshotResult WriteSnapshots(const TBitmap &full, const TBitmap &small, TIniFile &settings) {
  TSnapshotSettings s = ReadSnapshotSettings(settings.Load());
  TSnapshotResult result;
  // The returned folder replaces the one read above, so numbering and writing both use the folder
  // that was really settled on.
  s.Folder = PrepareSettingsFolder(settings, settings::SnapOutPutDir, DefaultSnapshotFolder(),
                                   [&](const std::string &text) { result.Warning = text; });
  if (s.Folder.empty() || s.Folder.back() != '/') s.Folder += '/';
  struct TPicture {
    bool On;
    const TBitmap &Bitmap;
    const char *Size;
    bool Jpeg;
  };
  // The order of these entries is the order of writing. A picture needs both its size and its
  // format switched on.
  const TPicture pictures[] = {
      {s.FullSize && s.Bmp, full, "full", false},
      {s.SmallSize && s.Bmp, small, "small", false},
      {s.FullSize && s.Jpg, full, "full", true},
      {s.SmallSize && s.Jpg, small, "small", true},
  };
  // Every snapshot is kept: a new one takes the number after the highest in the folder.
  result.Number = NextSnapshotNumber(s.Folder);
  result.Folder = s.Folder;
  for (const TPicture &p : pictures) {
    if (!p.On || p.Bitmap.Empty()) continue;
    const std::string path = s.Folder + SnapshotName(p.Size, result.Number, p.Jpeg ? "jpg" : "bmp");
    if (p.Jpeg)
      SaveJpeg(p.Bitmap, path, s.Quality);
    else
      p.Bitmap.SaveToFile(path);
    // Added after the save has returned, so the list names just the pictures that were written.
    result.Written.push_back(path);
  }
  return result;
}

}  // namespace marvo
