#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/IniFile.h"
#include "app/OutputNaming.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

namespace {

TEST(OutputNaming, NewNamesSkipExistingAndPlannedFiles) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(NewOutputName(folder, "/src/a.avi", "_ipod.mp4"), folder + "a_(new)_ipod.mp4");
  std::ofstream(folder + "a_(new)_ipod.mp4") << "";
  std::ofstream(folder + "a_(new_1)_ipod.mp4") << "";
  EXPECT_EQ(NewOutputName(folder, "/src/a.avi", "_ipod.mp4"), folder + "a_(new_2)_ipod.mp4");
  // Only the last extension goes; a name without one is kept whole.
  EXPECT_EQ(NewOutputName(folder, "/src/my.clip.v2.mkv", ".avi"), folder + "my.clip.v2_(new).avi");
  EXPECT_EQ(NewOutputName(folder, "/src/noext", ".avi"), folder + "noext_(new).avi");

  // A run plans every name before writing any: the same base name twice gets two names.
  TOutputPlanner planner(dir.Path());
  EXPECT_EQ(planner.Plan("/one/a.mkv", "_ipod.mp4"), folder + "a_(new_2)_ipod.mp4");
  EXPECT_EQ(planner.Plan("/two/a.mov", "_ipod.mp4"), folder + "a_(new_3)_ipod.mp4");
  EXPECT_EQ(planner.Plan("/two/b.mov", "_ipod.mp4"), folder + "b_(new)_ipod.mp4");
}

// What the list shows is what the planner of a run answers, and a claimed name is no longer shown.
TEST(OutputNaming, ShownNamesAreTheNamesARunPlans) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  std::ofstream(folder + "a_(new).mp4") << "";
  const std::vector<std::string> sources = {"/one/a.mkv", "/two/a.mov", "/two/b.mov"};
  const std::vector<std::string> shown = PlanOutputNames(folder, sources, OutputSuffix("mp4"));
  EXPECT_EQ(shown,
            (std::vector<std::string>{folder + "a_(new_1).mp4", folder + "a_(new_2).mp4", folder + "b_(new).mp4"}));
  {
    TOutputPlanner planner(dir.Path());
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(planner.Plan(sources[i], OutputSuffix("mp4")), shown[i]);
    EXPECT_EQ(PlanOutputNames(folder, {"/one/a.mkv"}, ".mp4").front(), folder + "a_(new_3).mp4");
  }
  EXPECT_EQ(PlanOutputNames(folder, {"/one/a.mkv"}, ".mp4").front(), folder + "a_(new_1).mp4");
}

TEST(OutputNaming, PlannedNamesAreClaimedSoThatTwoRunsNeverShareOne) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  auto first = std::make_unique<TOutputPlanner>(dir.Path());
  TOutputPlanner second(dir.Path());
  // Two runs planning the same source into one folder, as two programs would.
  EXPECT_EQ(first->Plan("/src/a.mkv", ".mp4"), folder + "a_(new).mp4");
  EXPECT_EQ(second.Plan("/src/a.mkv", ".mp4"), folder + "a_(new_1).mp4");
  // The claim is a hidden file; the final name stays free until the output is complete.
  EXPECT_EQ(OutputClaimPath(folder + "a_(new).mp4"), folder + ".a_(new).mp4.claim");
  EXPECT_TRUE(std::filesystem::exists(OutputClaimPath(folder + "a_(new).mp4")));
  EXPECT_FALSE(std::filesystem::exists(folder + "a_(new).mp4"));
  EXPECT_EQ(NewOutputName(folder, "/src/a.mkv", ".mp4"), folder + "a_(new_2).mp4");

  // A name given up is free again; a run that ends gives up all of its names.
  first->Release(folder + "a_(new).mp4");
  EXPECT_EQ(NewOutputName(folder, "/src/a.mkv", ".mp4"), folder + "a_(new).mp4");
  EXPECT_EQ(first->Plan("/src/b.mkv", ".mp4"), folder + "b_(new).mp4");
  first.reset();
  second.Release(folder + "a_(new_1).mp4");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// A run that was killed leaves its claim and its partial output behind: the next run clears both
// and takes the name; a claim whose run is alive stays taken.
TEST(OutputNaming, AClaimLeftByAKilledRunIsClearedAndItsNameTaken) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  const std::string output = folder + "a_(new).mp4";
  // The killed run: a process that claims the name, starts writing and ends without a word.
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    auto *planner = new TOutputPlanner(dir.Path());
    const bool claimed = planner->Plan("/src/a.mkv", ".mp4") == output;
    std::ofstream(folder + ".a_(new).mp4.k3x9q0z1.part") << "half";
    _exit(claimed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(OutputClaimPath(output)));
  // Hidden files of other names stay, also those that start alike.
  const std::vector<std::string> others = {".a_(new).mp4.x.k3x9q0z1.part", ".a_(new).mp4.K3X9Q0Z1.part",
                                           ".a_(new_1).mp4.k3x9q0z1.part", ".a_(new).mp4.k3x9q0z1.part.bak"};
  for (const std::string &name : others) std::ofstream(folder + name) << "";

  EXPECT_FALSE(OutputClaimHeld(output));
  EXPECT_EQ(NewOutputName(folder, "/src/a.mkv", ".mp4"), output);
  TOutputPlanner planner(dir.Path());
  EXPECT_EQ(planner.Plan("/src/a.mkv", ".mp4"), output);
  EXPECT_TRUE(OutputClaimHeld(output));
  EXPECT_FALSE(std::filesystem::exists(folder + ".a_(new).mp4.k3x9q0z1.part"));
  for (const std::string &name : others) EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;

  // Held by a live run (here another planner of this process): taken, whatever the other sees.
  TOutputPlanner other(dir.Path());
  EXPECT_EQ(other.Plan("/src/a.mkv", ".mp4"), folder + "a_(new_1).mp4");
  planner.Release(output);
  EXPECT_FALSE(std::filesystem::exists(OutputClaimPath(output)));
}

// A run killed right after its output took the final name, before it gave the claim up, leaves the
// claim on a name whose file exists. The next look at the name clears it, and the list shows the
// name the next run takes.
TEST(OutputNaming, AClaimLeftOnAWrittenOutputIsClearedOnceItsRunIsGone) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  const std::string output = folder + "a_(new).mp4";
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    auto *planner = new TOutputPlanner(dir.Path());
    const bool claimed = planner->Plan("/src/a.mkv", ".mp4") == output;
    std::ofstream(output) << "converted";
    raise(SIGKILL);
    _exit(claimed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(OutputClaimPath(output)));

  // Also a claim whose record names a process of this host that no longer exists.
  const std::string second = folder + "b_(new).mp4";
  std::ofstream(second) << "converted";
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string boot;
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
  std::ofstream(OutputClaimPath(second)) << host << " " << boot << " " << killed << " 12345\n";

  const std::vector<std::string> shown = PlanOutputNames(folder, {"/src/a.mkv", "/src/b.mkv"}, ".mp4");
  EXPECT_EQ(shown, (std::vector<std::string>{folder + "a_(new_1).mp4", folder + "b_(new_1).mp4"}));
  EXPECT_FALSE(std::filesystem::exists(OutputClaimPath(output)));
  EXPECT_FALSE(std::filesystem::exists(OutputClaimPath(second)));
  EXPECT_EQ(marvo::test::FileText(output), "converted");
  TOutputPlanner planner(dir.Path());
  EXPECT_EQ(planner.Plan("/src/a.mkv", ".mp4"), shown[0]);

  // A claim of a live run on a written name is its own business until it lets go.
  TOutputClaim claim;
  ASSERT_EQ(claim.Make(folder + "c_(new).mp4"), TOutputClaim::TResult::Made);
  std::ofstream(folder + "c_(new).mp4") << "committed";
  EXPECT_EQ(NewOutputName(folder, "/src/c.mkv", ".mp4"), folder + "c_(new_1).mp4");
  EXPECT_TRUE(std::filesystem::exists(OutputClaimPath(folder + "c_(new).mp4")));
}

// A folder that takes no claim file says why in the system's words.
TEST(OutputNaming, AFolderThatTakesNoClaimSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into a read-only folder";
  TTempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TOutputPlanner planner(dir.Path());
  EXPECT_EQ(planner.Plan("/src/a.mkv", ".mp4"), "");
  EXPECT_EQ(planner.LastError(), "Permission denied");
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(planner.Plan("/src/a.mkv", ".mp4"), dir.Path() + "/a_(new_1).mp4");
  EXPECT_EQ(planner.LastError(), "");
}

TEST(OutputNaming, StoredFolderIsMadeOrReplacedByTheDefault) {
  TTempDir home;
  const char *oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.Path().c_str(), 1);

  const std::string settingsFile = home.File("settings.ini");
  TIniFile settings(settingsFile);
  std::vector<std::string> warnings;
  const auto warn = [&](const std::string &text) { warnings.push_back(text); };

  // Missing: the default folder, made on demand.
  EXPECT_EQ(OutputPathFor(settingsFile, "/src/x.avi", ".mp4", warn), home.Path() + "/videoconverter/x_(new).mp4");
  EXPECT_TRUE(warnings.empty());

  settings.WriteString("settings", "OutPutDir", home.File("a/b/c"));
  EXPECT_EQ(OutputPathFor(settingsFile, "/src/x.avi", ".mp4", warn), home.File("a/b/c/x_(new).mp4"));
  EXPECT_TRUE(warnings.empty());

  // A folder that cannot be made (below a plain file): one warning, the default folder is stored.
  std::ofstream(home.File("file")) << "x";
  settings.WriteString("settings", "OutPutDir", home.File("file/out"));
  EXPECT_EQ(OutputPathFor(settingsFile, "/src/x.avi", ".mp4", warn), home.Path() + "/videoconverter/x_(new).mp4");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "无法创建输出目录:" + home.File("file/out") + ".It will create default directory " +
                             home.Path() + "/videoconverter!");
  EXPECT_EQ(settings.ReadString("settings", "OutPutDir", ""), home.Path() + "/videoconverter");

  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
