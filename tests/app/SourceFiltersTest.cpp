/*
 * Covers the way from what a user picks, drops or names to the files that get added: the dialog's
 * filters, acceptance by extension, removal of unusable picks and expansion of folders. It also
 * checks how a failure reason is shortened for display. The path tests create small files in a
 * scratch folder, because the functions under test look at what is really on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/AddReport.h"
#include "app/SourceFilters.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

// One byte is enough: the tests that use these files depend on paths and on what exists, not on
// media content.
void Touch(const std::string &path) {
  std::ofstream(path) << "x";
}

}  // namespace

TEST(SourceFilters, TheDialogsListFirstAndLastEntries) {
  const std::vector<TSourceFilter> &filters = SourceFilters();
  ASSERT_EQ(filters.size(), 34u);
  EXPECT_EQ(filters.front().Description, "所有支持的视频格式");
  EXPECT_EQ(filters.front().Patterns.size(), 22u) << "the trailing \";\" adds no empty pattern";
  EXPECT_EQ(filters.front().Patterns.back(), "*.SWF");
  EXPECT_EQ(filters[4].Description, "MPEG 文件 (*.mpg,*.mpeg)");
  EXPECT_EQ(filters[4].Patterns, (std::vector<std::string>{"*.mpg", "*.mpeg"}));
  EXPECT_EQ(filters.back().Description, "所有文件 (*.*)");
}

TEST(SourceFilters, DroppedFolderFilesAreAcceptedByExtensionIgnoringCase) {
  struct TCase {
    const char *Name;
    bool Accepted;
  };
  // Only the last extension counts, so archive.avi.zip is refused. A bare "avi" has no extension,
  // and ".mp4" has no name in front of one.
  const TCase cases[] = {{"clip.avi", true},   {"CLIP.AVI", true}, {"movie.Mkv", true},
                         {"song.flac", true},  {"a.m4v", true},    {"a.m2ts", true},
                         {"notes.txt", false}, {"avi", false},     {"archive.avi.zip", false},
                         {"noext", false},     {".mp4", false}};
  for (const TCase &c : cases) EXPECT_EQ(IsAcceptedSourceName(c.Name), c.Accepted) << c.Name;
}

TEST(SourceFilters, PickedFoldersMissingFilesAndDuplicatesAreSkipped) {
  test::TTempDir temp;
  // The folder has an accepted extension on purpose, so only its being a folder can rule it out.
  const std::string a = temp.File("a.mp4"), b = temp.File("b.mkv"), folder = temp.File("sub.avi");
  Touch(a);
  Touch(b);
  std::filesystem::create_directory(folder);
  const std::vector<std::string> picked = {a, folder, temp.File("missing.avi"), b, a, temp.File("known.mp4")};
  // Created so that this pick is dropped by the callback, which reports it as already known, and
  // not because it is missing.
  Touch(temp.File("known.mp4"));
  const std::vector<TPickedSource> selected =
      SelectNewSources(picked, [&](const std::string &path) { return path == temp.File("known.mp4"); });
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].Path, a);
  EXPECT_EQ(selected[0].PickIndex, 0);
  EXPECT_EQ(selected[1].Path, b);
  // The picks are a, folder, missing, b, so b keeps index 3 although it is only the second file
  // selected.
  EXPECT_EQ(selected[1].PickIndex, 3) << "the place among all picked files";
}

TEST(SourceFilters, ANamedFolderAddsEveryFileInItAndItsSubfoldersSortedAfterTheFilesBeforeIt) {
  test::TTempDir temp;
  const std::string folder = temp.File("clips");
  std::filesystem::create_directory(folder);
  // A folder named like a video must still be entered, not taken for a file.
  std::filesystem::create_directories(folder + "/nested.mp4/deeper");
  for (const char *name : {"b.MP4", "a.avi", "readme.txt", "c.webm", "nested.mp4/e.ogv", "nested.mp4/deeper/d.mkv"})
    Touch(folder + "/" + name);
  // A link back to its own parent: following it would list the same files again under loop/ and
  // could go on without end.
  std::filesystem::create_directory_symlink(folder, folder + "/loop");
  const std::string loose = temp.File("loose.dat");
  Touch(loose);
  const TNamedPaths named = ExpandNamedPaths({loose, folder, temp.File("gone.mp4")});
  // Sorted by whole path, so nested.mp4/deeper/d.mkv comes before nested.mp4/e.ogv. readme.txt is
  // included because expansion does not filter by extension.
  const std::vector<std::string> inFolder = {folder + "/a.avi",
                                             folder + "/b.MP4",
                                             folder + "/c.webm",
                                             folder + "/nested.mp4/deeper/d.mkv",
                                             folder + "/nested.mp4/e.ogv",
                                             folder + "/readme.txt"};
  std::vector<std::string> all = {loose};
  all.insert(all.end(), inFolder.begin(), inFolder.end());
  EXPECT_EQ(named.Files, all);
  // loose.dat was named directly, so it is in Files but not here.
  EXPECT_EQ(named.FromFolders, std::set<std::string>(inFolder.begin(), inFolder.end()));
  EXPECT_EQ(named.Missing, std::vector<std::string>{temp.File("gone.mp4")});
}

TEST(SourceFilters, AReasonLosesThePathItRepeats) {
  struct TCase {
    const char *Reason, *Expected;
  };
  // The path goes together with what set it off: the colon and space after it, or the quotes
  // around it and the space before. A reason that is only the path becomes empty.
  const TCase cases[] = {
      {"/a/b.avi: Invalid data found when processing input", "Invalid data found when processing input"},
      {"Could not open file \"/a/b.avi\": No such file", "Could not open file: No such file"},
      {"no audio or video stream", "no audio or video stream"},
      {"/a/b.avi", ""},
  };
  for (const TCase &c : cases) EXPECT_EQ(ReasonWithoutPath(c.Reason, "/a/b.avi"), c.Expected) << c.Reason;
}
