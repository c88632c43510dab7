/*
 * Checks the way of source files into the program: the dialog's filter list, the test of a name's
 * extension, the choice among picked files, the expansion of named folders and the trimming of
 * failure reasons. The filter list is addressed by position, with all media, video and audio as
 * entries 0, 1 and 2, so moving entries breaks several tests at once. Generated media files tie
 * the parts together: each must open in the probe, be offered by the right filters and pass the
 * name test. The picking and folder tests need only paths that exist, so they work on dummy files
 * in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/AddReport.h"
#include "app/SourceFilters.h"
#include "medialib/LibraryLoader.h"
#include "probe/CustomAVProbe.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

// The content is no media, which is enough where only the path and the kind of entry count. The
// temporary stream closes at the end of the statement, so the file is complete on return; its
// folder must exist already.
void Touch(const std::string &path) {
  std::ofstream(path) << "x";
}

}  // namespace

TEST(SourceFilters, TheDialogsListStartsWithEveryMediaFileAndKeepsTheOriginalsEntries) {
  const std::vector<TSourceFilter> &filters = SourceFilters();
  // An exact count, to be changed along with the list. It is an ASSERT because the lines below
  // index into the list.
  ASSERT_EQ(filters.size(), 43u);
  EXPECT_EQ(filters.front().Description, "所有媒体文件");
  EXPECT_EQ(filters[1].Description, "所有支持的视频格式");
  EXPECT_EQ(filters[1].Patterns.front(), "*.AVI");
  EXPECT_EQ(filters[2].Description, "所有支持的音频格式");
  EXPECT_EQ(filters[5].Description, "MPEG 文件 (*.mpg,*.mpeg)");
  EXPECT_EQ(filters[5].Patterns, (std::vector<std::string>{"*.mpg", "*.mpeg"}));
  EXPECT_EQ(filters.back().Description, "所有文件 (*.*)");
  // "All media files" is the two collections together, with no pattern twice.
  std::set<std::string> both(filters[1].Patterns.begin(), filters[1].Patterns.end());
  both.insert(filters[2].Patterns.begin(), filters[2].Patterns.end());
  EXPECT_EQ(std::set<std::string>(filters[0].Patterns.begin(), filters[0].Patterns.end()), both);
  // The comparison of sets above would hide a pattern listed twice; the equal sizes rule that out.
  EXPECT_EQ(filters[0].Patterns.size(), both.size());
  // Every single entry between the collections and "All files" lies in its collection.
  for (size_t i = 3; i + 1 < filters.size(); ++i)
    for (const std::string &pattern : DialogPatterns(filters[i])) {
      // The collections hold upper-case patterns such as *.AVI, while a dialog pattern may be in
      // either case, so it is raised before the lookup. The cast to unsigned char is needed
      // because toupper is undefined for negative values.
      std::string key = pattern;
      for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(both.count(key) > 0) << filters[i].Description << " " << pattern;
    }
}

// The files users have, made by the ffmpeg tool: the probe opens each, and the initial filter and
// its own collection offer it.
TEST(SourceFilters, EveryKindOfFileTheProgramConvertsIsOfferedInItsCollection) {
  struct TCase {
    const char *Name;
    const char *Recipe;
    bool Video;
  };
  // Both inputs are generated by ffmpeg itself, half a second long. The closing blank separates
  // them from the recipe that is appended.
  const char *picture = "-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.5 ";
  const char *sound = "-f lavfi -i sine=frequency=440:duration=0.5 ";
  // Baseline H.263 allows only a few fixed picture sizes, so the 3g2 recipe scales the 64x48
  // picture to 176x144.
  const TCase cases[] = {
      {"filters_vp9.webm", "-c:v libvpx-vp9 -deadline realtime", true},
      {"filters_theora.ogv", "-c:v libtheora", true},
      {"filters_h264.m4v", "-c:v libx264 -f mp4", true},
      {"filters_h264.mts", "-c:v libx264 -f mpegts", true},
      {"filters_h264.m2ts", "-c:v libx264 -f mpegts", true},
      {"filters_h263.3g2", "-s 176x144 -c:v h263 -f 3g2", true},
      {"filters_mp3.mp3", "-c:a libmp3lame", false},
      {"filters_opus.opus", "-c:a libopus", false},
      {"filters_flac.flac", "-c:a flac", false},
      {"filters_aac.m4a", "-c:a aac", false},
      {"filters_pcm.wav", "-c:a pcm_s16le", false},
      {"filters_vorbis.oga", "-c:a libvorbis -f ogg", false},
  };
  // The probe needs the media libraries, so they are loaded before the first file is opened.
  ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError();
  const std::vector<TSourceFilter> &filters = SourceFilters();
  // Compares the extension from the last dot on, as written: filters_h264.m2ts looks for exactly
  // *.m2ts. The name must contain a dot, or substr would throw.
  auto offers = [](const TSourceFilter &filter, const std::string &name) {
    const std::string ext = name.substr(name.rfind('.'));
    for (const std::string &pattern : DialogPatterns(filter))
      if (pattern == "*" + ext) return true;
    return false;
  };
  for (const TCase &c : cases) {
    const std::string path = test::Fixture(c.Name, std::string(c.Video ? picture : sound) + c.Recipe);
    ASSERT_FALSE(path.empty()) << c.Name;
    TCustomAVProbe probe;
    EXPECT_TRUE(probe.LoadFile(path)) << c.Name << ": " << probe.LastError();
    EXPECT_TRUE(offers(filters[0], c.Name)) << c.Name;
    // A file with a picture belongs to entry 1 and a sound file to entry 2, and neither may show
    // up in the other one. This keeps apart .ogv and .oga, which share a container.
    EXPECT_TRUE(offers(filters[c.Video ? 1 : 2], c.Name)) << c.Name;
    EXPECT_FALSE(offers(filters[c.Video ? 2 : 1], c.Name)) << c.Name;
    EXPECT_TRUE(IsAcceptedSourceName(c.Name)) << c.Name;
  }
  // The desktop's choosers match case-sensitively: both cases are given.
  const std::vector<std::string> mp4 = DialogPatterns(filters[4]);
  EXPECT_EQ(mp4, (std::vector<std::string>{"*.mp4", "*.MP4"}));
}

TEST(SourceFilters, DroppedFolderFilesAreAcceptedByExtensionIgnoringCase) {
  struct TCase {
    const char *Name;
    bool Accepted;
  };
  // Only the part after the last dot counts, so archive.avi.zip is refused. A bare "avi" has no
  // dot, and ".mp4" has nothing before it, so neither has an extension.
  const TCase cases[] = {{"clip.avi", true},   {"CLIP.AVI", true}, {"movie.Mkv", true},
                         {"song.flac", true},  {"a.m4v", true},    {"a.m2ts", true},
                         {"notes.txt", false}, {"avi", false},     {"archive.avi.zip", false},
                         {"noext", false},     {".mp4", false}};
  for (const TCase &c : cases) EXPECT_EQ(IsAcceptedSourceName(c.Name), c.Accepted) << c.Name;
}

TEST(SourceFilters, PickedFoldersMissingFilesAndDuplicatesAreSkipped) {
  test::TTempDir temp;
  const std::string a = temp.File("a.mp4"), b = temp.File("b.mkv"), folder = temp.File("sub.avi");
  Touch(a);
  Touch(b);
  // The folder is named like a video, so it has to be skipped for being a folder and not for its
  // extension.
  std::filesystem::create_directory(folder);
  const std::vector<std::string> picked = {a, folder, temp.File("missing.avi"), b, a, temp.File("known.mp4")};
  // This file exists, so only the callback, which reports it as already known, can be what drops
  // it.
  Touch(temp.File("known.mp4"));
  const std::vector<TPickedSource> selected =
      SelectNewSources(picked, [&](const std::string &path) { return path == temp.File("known.mp4"); });
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].Path, a);
  EXPECT_EQ(selected[0].PickIndex, 0);
  EXPECT_EQ(selected[1].Path, b);
  // b is second in the result but keeps index 3 from the picked list, where the skipped folder and
  // the missing file come before it.
  EXPECT_EQ(selected[1].PickIndex, 3) << "the place among all picked files";
}

TEST(SourceFilters, ANamedFolderAddsEveryFileInItAndItsSubfoldersSortedAfterTheFilesBeforeIt) {
  test::TTempDir temp;
  const std::string folder = temp.File("clips");
  std::filesystem::create_directory(folder);
  // A folder with a media extension must be walked into, not listed as a file.
  std::filesystem::create_directories(folder + "/nested.mp4/deeper");
  for (const char *name : {"b.MP4", "a.avi", "readme.txt", "c.webm", "nested.mp4/e.ogv", "nested.mp4/deeper/d.mkv"})
    Touch(folder + "/" + name);
  // The link leads back to its own parent. Following it would list the same files again under
  // loop/, and none are expected there.
  std::filesystem::create_directory_symlink(folder, folder + "/loop");
  const std::string loose = temp.File("loose.dat");
  Touch(loose);
  const TNamedPaths named = ExpandNamedPaths({loose, folder, temp.File("gone.mp4")});
  // Sorted by the whole path, not with a folder's own files first: readme.txt comes after what
  // lies in nested.mp4. Extensions are not filtered here, so readme.txt stays in.
  const std::vector<std::string> inFolder = {folder + "/a.avi",
                                             folder + "/b.MP4",
                                             folder + "/c.webm",
                                             folder + "/nested.mp4/deeper/d.mkv",
                                             folder + "/nested.mp4/e.ogv",
                                             folder + "/readme.txt"};
  std::vector<std::string> all = {loose};
  all.insert(all.end(), inFolder.begin(), inFolder.end());
  EXPECT_EQ(named.Files, all);
  // Tells files found in a folder from those named directly; loose.dat is in Files but not here.
  EXPECT_EQ(named.FromFolders, std::set<std::string>(inFolder.begin(), inFolder.end()));
  EXPECT_EQ(named.Missing, std::vector<std::string>{temp.File("gone.mp4")});
}

TEST(SourceFilters, AReasonLosesThePathItRepeats) {
  struct TCase {
    const char *Reason, *Expected;
  };
  // The separators around the path go with it: the colon and blank after a leading path, or the
  // quotes and the blank before a quoted one, whose colon stays. A reason that is nothing but the
  // path becomes empty.
  const TCase cases[] = {
      {"/a/b.avi: Invalid data found when processing input", "Invalid data found when processing input"},
      {"Could not open file \"/a/b.avi\": No such file", "Could not open file: No such file"},
      {"no audio or video stream", "no audio or video stream"},
      {"/a/b.avi", ""},
  };
  for (const TCase &c : cases) EXPECT_EQ(ReasonWithoutPath(c.Reason, "/a/b.avi"), c.Expected) << c.Reason;
}
