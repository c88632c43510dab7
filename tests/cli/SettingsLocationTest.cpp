// The settings and default folders of the real program in the layouts users have: an installed
// tree and a portable copy, each in a folder the program may write into, with a fresh HOME.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "MarvoConvRunner.h"
#include "app/IniFile.h"

using namespace marvo::test;
namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const std::string &folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

std::string Profiles() {
  return fs::path(MARVOCONV_PATH).parent_path().string() + "/marvovideoformat.ini";
}

// A copy of marvoconv in <root>/bin with its profile file beside it (a portable copy) or in
// <root>/share/marvovideoconverter (an installed tree), run with a fresh HOME and without
// MARVO_CONFIG_DIR.
class TCopiedProgram {
 public:
  explicit TCopiedProgram(bool portable) {
    fs::create_directories(Bin());
    fs::copy_file(MARVOCONV_PATH, Bin() + "/marvoconv");
    const std::string data = portable ? Bin() : FRoot.Path() + "/share/marvovideoconverter";
    fs::create_directories(data);
    fs::copy_file(Profiles(), data + "/marvovideoformat.ini");
    fs::create_directories(Home());
  }
  std::string Bin() const { return FRoot.Path() + "/bin"; }
  std::string Home() const { return FRoot.Path() + "/home"; }
  TConvResult Run(const std::string &args, const std::string &environment = "") const {
    TConvResult result;
    const std::string command =
        "env -u MARVO_CONFIG_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_VIDEOS_DIR -u XDG_PICTURES_DIR HOME=" +
        ShellQuote(Home()) + " " + environment + " " + ShellQuote(Bin() + "/marvoconv") + " " + args +
        " </dev/null 2>&1";
    result.Status = RunCommand(command, &result.Out);
    return result;
  }

 private:
  TTempDir FRoot;
};

}  // namespace

TEST(SettingsLocation, AFirstRunWritesUnderTheUsersFoldersAndNothingBesideTheProgram) {
  const std::string clip = TestClip();
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable copy" : "installed tree");
    TCopiedProgram program(portable);
    const std::set<std::string> before = Names(program.Bin());
    fs::create_directories(program.Home() + "/.config");
    std::ofstream(program.Home() + "/.config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";

    // A conversion stores the profile's default choice, so it writes the settings file.
    const TConvResult r = program.Run("-p 18 " + ShellQuote(clip));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_TRUE(fs::exists(program.Home() + "/Filme/videoconverter/cli_clip_(new).avi")) << r.Out;
    EXPECT_TRUE(fs::exists(program.Home() + "/.config/marvovideoconverter/marvovideoconverter.ini"));
    EXPECT_EQ(Names(program.Bin()), before);
  }
}

TEST(SettingsLocation, APortableCopyKeepsItsSettings) {
  TCopiedProgram program(true);
  marvo::TIniFile(program.Bin() + "/marvovideoconverter.ini").WriteInteger("settings", "OutPutFormat", 7);
  const TConvResult r = program.Run("--list-profiles");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("* 7  "), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::exists(program.Bin() + "/marvovideoconverter.ini"));
  EXPECT_FALSE(fs::exists(program.Home() + "/.config"));
}

TEST(SettingsLocation, SettingsAnEarlierVersionLeftBesideTheProgramAreReadOnceAndMoved) {
  TCopiedProgram program(false);
  // As the earlier version left it: the file alone.
  std::ofstream(program.Bin() + "/marvovideoconverter.ini") << "[settings]\nOutPutFormat=5\n";
  const std::string userSettings = program.Home() + "/cfg/marvovideoconverter/marvovideoconverter.ini";
  for (int run = 0; run < 2; ++run) {
    const TConvResult r = program.Run("--list-profiles", "XDG_CONFIG_HOME=" + ShellQuote(program.Home() + "/cfg"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("* 5  "), std::string::npos) << "run " << run << ": " << r.Out;
    EXPECT_EQ(Names(program.Bin()), std::set<std::string>{"marvoconv"});
    EXPECT_EQ(marvo::TIniFile(userSettings).ReadInteger("settings", "OutPutFormat", -1), 5);
  }
}
