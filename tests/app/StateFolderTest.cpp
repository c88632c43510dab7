// The state that goes with the user's settings (batch journals with their locks, Slurm job records)
// lives in the user's state folder; what earlier versions left beside the settings is read there
// once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/BatchJournal.h"
#include "app/SettingsPlace.h"
#include "app/SlurmJobs.h"
#include "common/Paths.h"
#include "support/TestSupport.h"

using namespace marvo;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable (or unsets it, for no value) for the life of the object.
class TEnvironment {
 public:
  TEnvironment(const char *name, const std::optional<std::string> &value) : FName(name) {
    if (const char *old = std::getenv(name)) FOld = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~TEnvironment() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  const char *FName;
  std::optional<std::string> FOld;
};

class StateFolder : public ::testing::Test {
 protected:
  test::TTempDir FHome;
  TEnvironment FHomeVariable{"HOME", FHome.Path()};
  TEnvironment FConfig{"XDG_CONFIG_HOME", std::nullopt};
  TEnvironment FState{"XDG_STATE_HOME", std::nullopt};
  TEnvironment FOverride{"MARVO_CONFIG_DIR", std::nullopt};
  const std::string FSettings = FHome.Path() + "/.config/marvovideoconverter/marvovideoconverter.ini";
  const std::string FStateFolder = FHome.Path() + "/.local/state/marvovideoconverter/";
};

TEST_F(StateFolder, TheUsersOwnSettingsKeepTheirStateInTheStateFolderAnyOtherBesideThem) {
  EXPECT_EQ(StateFolderFor(FSettings), FStateFolder);
  {
    TEnvironment state("XDG_STATE_HOME", FHome.Path() + "/state");
    EXPECT_EQ(StateFolderFor(FSettings), FHome.Path() + "/state/marvovideoconverter/");
    // The base directory specification ignores a relative folder.
    TEnvironment relative("XDG_STATE_HOME", "state");
    EXPECT_EQ(StateFolderFor(FSettings), FStateFolder);
  }
  // A portable copy, or a folder that MARVO_CONFIG_DIR names, keeps everything together.
  EXPECT_EQ(StateFolderFor("/opt/marvo/bin/marvovideoconverter.ini"), "/opt/marvo/bin/");
  TEnvironment overridden("MARVO_CONFIG_DIR", FHome.Path() + "/elsewhere");
  EXPECT_EQ(StateFolderFor(FHome.Path() + "/elsewhere/marvovideoconverter.ini"), FHome.Path() + "/elsewhere/");
}

TEST_F(StateFolder, JournalsAndTheirLocksGoThereAndEarlierOnesAreOfferedOnce) {
  std::string journal;
  {
    TBatchJournal live = TBatchJournal::OfSettings(FSettings);
    journal = live.Path();
    EXPECT_EQ(ExtractFilePath(journal), FStateFolder);
    TlvFilesRecord row;
    row.SourceFile = FHome.File("clip.mkv");
    live.Begin({row});
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(journal + ".lock"));
    EXPECT_FALSE(fs::exists(ExtractFilePath(FSettings))) << "nothing is written beside the settings";
    // Gone during its batch: the journal stays for the next start.
  }
  // One an earlier version left beside the settings.
  const std::string earlier = ExtractFilePath(FSettings) + "marvobatch-1.ini";
  fs::create_directories(ExtractFilePath(FSettings));
  std::ofstream(earlier) << "[job0]\nSourceFile=" << FHome.File("old.mkv") << "\n";

  const std::vector<std::string> left = TBatchJournal::LeftBehind(FSettings);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left, (std::vector<std::string>{earlier, journal}));
  EXPECT_EQ(TBatchJournal(earlier).Unfinished().size(), 1u);
  for (const std::string &path : left) TBatchJournal::Discard(path);
  EXPECT_TRUE(TBatchJournal::LeftBehind(FSettings).empty());
}

TEST_F(StateFolder, ASlurmRecordAnEarlierVersionKeptBesideTheSettingsMovesOver) {
  const std::string path = SlurmJobRecordPath(FSettings, "41");
  EXPECT_EQ(path, FStateFolder + "slurm/41.ini");

  const std::string earlier = ExtractFilePath(FSettings) + "slurm/42.ini";
  SaveSlurmJobRecord(earlier, TSlurmJobRecord{.Queue = "/srv/q.marvoqueue", .Logs = "/srv/logs", .Items = 3});
  const std::string moved = SlurmJobRecordPath(FSettings, "42");
  EXPECT_EQ(moved, FStateFolder + "slurm/42.ini");
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_EQ(LoadSlurmJobRecord(moved, "42").Items, 3);
}

}  // namespace
