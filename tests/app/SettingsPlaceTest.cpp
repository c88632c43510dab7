/*
 * Runs SettingsFolderFor on real files in a scratch folder and checks both the folder it answers
 * and what it leaves on disk. A test builds a TPlaces, writes the files that describe a situation,
 * makes the call, then compares folder listings and file contents. The writes have to come first,
 * because the call may itself move files from the program's folder to the user's.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/SettingsPlace.h"
#include "support/TestSupport.h"

using namespace marvo;
namespace fs = std::filesystem;

namespace {

void Write(const std::string &path, const std::string &text) {
  // An ofstream does not create missing folders, so the parent comes first; one that already
  // exists is no error.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string Read(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Names(const std::string &folder) {
  std::set<std::string> names;
  // directory_iterator throws on a missing folder. An absent folder and an empty one therefore
  // both compare equal to {}.
  if (!fs::exists(folder)) return names;
  for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

constexpr char Settings[] = "marvovideoconverter.ini";
constexpr char Journal[] = "marvobatch.ini";
constexpr char Profiles[] = "marvovideoformat.ini";
constexpr char Program[] = "marvovideoconverter";

// A program folder and a user settings folder inside one scratch folder.
struct TPlaces {
  // Must stay the first member: Exe and User are initialised from Root.Path(), and members are
  // initialised in the order they are declared.
  test::TTempDir Root;
  std::string Exe = Root.Path() + "/bin/";
  std::string User = Root.Path() + "/home/.config/marvovideoconverter/";
  // This also creates bin/, while the user folder stays absent until a test or the call under test
  // makes it.
  TPlaces() { Write(Exe + Program, "program"); }
};

}  // namespace

TEST(SettingsPlace, FirstRunPortableCopyAndEarlierVersionsFile) {
  struct TCase {
    const char *Name;
    bool ProfileBesideProgram;  // a build tree or a portable copy, not an installed program
    bool BuildTree;             // a CMake cache above the program's folder
    bool SettingsBesideProgram;
    bool JournalBesideProgram;
    bool UserHasSettings;
    // False means the answer must be the user folder. For example, settings and profiles beside
    // the program give true, but the same files under a CMake cache give false and the settings
    // move.
    bool ExpectProgramFolder;
    std::set<std::string> ExpectBesideProgram;
    std::set<std::string> ExpectInUserFolder;
  };
  // clang-format off
  const TCase cases[] = {
      {"first run in a writable build tree", true, true, false, false, false, false, {Program, Profiles}, {}},
      {"first run of an installed program", false, false, false, false, false, false, {Program}, {}},
      {"portable copy", true, false, true, true, false, true, {Program, Profiles, Settings, Journal}, {}},
      {"portable copy beats the user's settings", true, false, true, false, true, true,
       {Program, Profiles, Settings}, {Settings}},
      {"earlier version's file is moved", false, false, true, true, false, false, {Program}, {Settings, Journal}},
      {"earlier version's file in a build tree is moved", true, true, true, true, false, false,
       {Program, Profiles}, {Settings, Journal}},
      {"earlier version's file without a journal", false, false, true, false, false, false, {Program}, {Settings}},
      {"the user's own settings are newer", false, false, true, true, true, false, {Program, Settings, Journal},
       {Settings}},
  };
  // clang-format on
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TPlaces places;
    if (c.ProfileBesideProgram) Write(places.Exe + Profiles, "[formatInfo0]\n");
    // The cache lies in the scratch root, one level above bin/.
    if (c.BuildTree) Write(places.Root.Path() + "/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Release\n");
    if (c.SettingsBesideProgram) Write(places.Exe + Settings, "[settings]\nOutPutFormat=5\n");
    if (c.JournalBesideProgram) Write(places.Exe + Journal, "[job0]\nSource=/x.mkv\n");
    if (c.UserHasSettings) Write(places.User + Settings, "[settings]\nOutPutFormat=9\n");

    const std::string folder = SettingsFolderFor(places.Exe, places.User);

    EXPECT_EQ(folder, c.ExpectProgramFolder ? places.Exe : places.User);
    // The whole listing is compared, so a copy left behind after a move fails just as a lost file
    // does.
    EXPECT_EQ(Names(places.Exe), c.ExpectBesideProgram);
    EXPECT_EQ(Names(places.User), c.ExpectInUserFolder);
    // Whatever settings the run uses are the ones that were there: a move loses nothing and a
    // decision to stay overwrites nothing.
    if (c.SettingsBesideProgram && !c.UserHasSettings) {
      // Read through the returned folder, so one check covers settings that stayed and settings
      // that moved.
      EXPECT_EQ(Read(folder + Settings), "[settings]\nOutPutFormat=5\n");
    }
    // Holds even where the program folder wins: the user's value 9 must not be replaced by the 5
    // beside the program.
    if (c.UserHasSettings) {
      EXPECT_EQ(Read(places.User + Settings), "[settings]\nOutPutFormat=9\n");
    }
    // The journal moves only together with the settings. When the user already has settings, both
    // files stay beside the program.
    if (c.JournalBesideProgram && !c.ExpectProgramFolder && !c.UserHasSettings) {
      EXPECT_EQ(Read(places.User + Journal), "[job0]\nSource=/x.mkv\n");
    }
    // Asking again gives the same answer and moves nothing more.
    EXPECT_EQ(SettingsFolderFor(places.Exe, places.User), folder);
  }
}

TEST(SettingsPlace, AMoveThatCannotBeMadeKeepsTheFileWhereItIs) {
  TPlaces places;
  Write(places.Exe + Settings, "[settings]\nOutPutFormat=5\n");
  // A plain file in the place of .config makes it impossible to create the folder below it,
  // whatever the user's rights.
  Write(places.Root.Path() + "/home/.config", "a file where the folder should be");
  EXPECT_EQ(SettingsFolderFor(places.Exe, places.User), places.Exe);
  EXPECT_EQ(Read(places.Exe + Settings), "[settings]\nOutPutFormat=5\n");
}

TEST(SettingsPlace, AFileBesideAProgramTheUserCannotWriteToIsNotTheirs) {
  // Permission bits do not hold root back, so the folder below would still be writable.
  if (geteuid() == 0) GTEST_SKIP() << "root may write into every folder";
  TPlaces places;
  Write(places.Exe + Settings, "[settings]\nOutPutFormat=5\n");
  // Without write permission on the folder, its entries can still be read but not renamed away or
  // removed.
  fs::permissions(places.Exe, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(SettingsFolderFor(places.Exe, places.User), places.User);
  // Given back so that the folder's entries can be deleted again. The check before it is an
  // EXPECT, so this line runs even if that check fails.
  fs::permissions(places.Exe, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(fs::exists(places.Exe + Settings));
  EXPECT_FALSE(fs::exists(places.User));
}
