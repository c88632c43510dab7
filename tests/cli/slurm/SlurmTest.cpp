#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../MarvoConvRunner.h"
#include "OneNodeSlurm.h"

using namespace marvo::test;
namespace fs = std::filesystem;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

std::string PhoneClip() {
  return Fixture("slurm_phone.mp4",
                 "-f lavfi -i testsrc2=size=240x320:rate=30:duration=2 -f lavfi -i sine=frequency=880:duration=2 "
                 "-c:v libx264 -preset medium -c:a aac -ac 2");
}

// An output of the queues below: the 2 s clip as MPEG-4 video with sound.
void ExpectConverted(const std::string &output) {
  SCOPED_TRACE(output);
  const TProbeResult probe = Probe(output);
  ASSERT_TRUE(probe.Ok);
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("codec_name"), "mpeg4");
  ASSERT_NE(probe.Stream("audio"), nullptr);
  EXPECT_NEAR(std::stod(probe.Format.at("duration")), 2.0, 0.2);
}

class SlurmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Cluster = new TOneNodeSlurm; }
  static void TearDownTestSuite() {
    delete Cluster;
    Cluster = nullptr;
  }
  void SetUp() override {
    // A scheduler that cannot start is a failure with its log, never a quiet pass.
    ASSERT_TRUE(Cluster->Error().empty()) << Cluster->Error();
  }

  TConvResult Run(const std::string &args) { return FConv.Run(args); }

  static TOneNodeSlurm *Cluster;
  TMarvoConv FConv;
  TTempDir FDir;
};

TOneNodeSlurm *SlurmTest::Cluster = nullptr;

}  // namespace

// A queue of six files runs as one array of six tasks; every output is there and plays.
TEST_F(SlurmTest, AQueueRunsAsOneJobArray) {
  fs::create_directories(FDir.File("clips"));
  std::vector<std::string> clips;
  for (int i = 1; i <= 6; ++i) {
    clips.push_back(FDir.File("clips/clip" + std::to_string(i) + (i % 2 ? ".mkv" : ".mp4")));
    fs::copy_file(i % 2 ? TestClip() : PhoneClip(), clips.back());
  }
  std::string files;
  for (const std::string &clip : clips) files += " " + Q(clip);
  const std::string out = FDir.File("shared/out");
  const std::string queue = FDir.File("six.marvoqueue");
  ASSERT_EQ(
      Run("-p raw --engine vcodec=mpeg4 --engine acodec=mp2 -o " + Q(out) + " --save-queue " + Q(queue) + files).Status,
      0);

  const TConvResult submitted = Run(std::string("--slurm --wait --slurm-opt=--time=10 --queue ") + Q(queue));
  ASSERT_EQ(submitted.Status, 0) << submitted.Out << submitted.Err;
  const std::string job = submitted.Out.substr(0, submitted.Out.find('\n'));
  ASSERT_FALSE(job.empty());
  EXPECT_NE(submitted.Out.find("job " + job + ": 6 items: 6 done, 0 running, 0 pending, 0 failed"), std::string::npos)
      << submitted.Out;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const std::string output = out + "/clip" + std::to_string(i) + "_(new).mkv";
    ExpectConverted(output);
    // Each task's log names what it made.
    const std::string log = FileText(out + "/slurm-logs/" + job + "_" + std::to_string(i) + ".log");
    EXPECT_NE(log.find(output), std::string::npos) << log;
  }

  const TConvResult status = Run("--slurm-status " + job);
  EXPECT_EQ(status.Status, 0) << status.Err;
  EXPECT_EQ(status.Out, "job " + job + ": 6 items: 6 done, 0 running, 0 pending, 0 failed\n");

  // An option sbatch refuses is sbatch's message; each option is one argument, never shell text.
  const TConvResult refused =
      Run("--slurm --slurm-opt='--time=1 ; touch " + FDir.File("touched") + "' --queue " + Q(queue));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Out, "");
  EXPECT_NE(refused.Err.find("marvoconv: sbatch refused the job: "), std::string::npos) << refused.Err;
  EXPECT_FALSE(fs::exists(FDir.File("touched")));
}

// Files given as usual are saved as a queue beside the outputs; the item that fails is reported
// with its message from its log, and running that task again is safe.
TEST_F(SlurmTest, AFailedItemIsReportedWithItsMessage) {
  fs::create_directories(FDir.File("clips"));
  fs::copy_file(TestClip(), FDir.File("clips/good.mkv"));
  std::ofstream(FDir.File("clips/damaged.mkv")) << "this is no video at all, only text in a file named .mkv\n";
  fs::copy_file(PhoneClip(), FDir.File("clips/phone.mp4"));
  const std::string out = FDir.File("out");
  const TConvResult submitted = Run("--slurm -p raw --engine vcodec=mpeg4 --engine acodec=mp2 -o " + Q(out) + " " +
                                    Q(FDir.File("clips/good.mkv")) + " " + Q(FDir.File("clips/damaged.mkv")) + " " +
                                    Q(FDir.File("clips/phone.mp4")));
  ASSERT_EQ(submitted.Status, 0) << submitted.Err;
  const std::string job = submitted.Out.substr(0, submitted.Out.find('\n'));
  std::vector<std::string> queues;
  for (const auto &entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".marvoqueue") queues.push_back(entry.path().string());
  ASSERT_EQ(queues.size(), 1u);

  TConvResult status = Run("--slurm-status " + job + " --wait");
  EXPECT_EQ(status.Status, 1) << status.Err;
  EXPECT_NE(status.Out.find("job " + job + ": 3 items: 2 done, 0 running, 0 pending, 1 failed"), std::string::npos)
      << status.Out;
  EXPECT_NE(status.Out.find("item 2 " + FDir.File("clips/damaged.mkv") + " failed"), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("marvoconv: " + FDir.File("clips/damaged.mkv") + ": not a media file we can read"),
            std::string::npos)
      << status.Out;
  EXPECT_TRUE(Probe(out + "/good_(new).mkv").Ok);
  EXPECT_TRUE(Probe(out + "/phone_(new).mkv").Ok);
  EXPECT_FALSE(fs::exists(out + "/damaged_(new).mkv"));

  // The failed task run again once its file is mended, as the task runs: only its own output is
  // made, and the job counts it as done.
  fs::copy_file(TestClip(), FDir.File("clips/damaged.mkv"), fs::copy_options::overwrite_existing);
  const TConvResult rerun =
      Run("--queue " + Q(queues[0]) + " --item 2 --result-file " + Q(out + "/slurm-logs/" + job + "_2.result"));
  EXPECT_EQ(rerun.Status, 0) << rerun.Err;
  EXPECT_EQ(rerun.Out, out + "/damaged_(new).mkv\n");
  status = Run("--slurm-status " + job);
  EXPECT_EQ(status.Status, 0);
  EXPECT_EQ(status.Out, "job " + job + ": 3 items: 3 done, 0 running, 0 pending, 0 failed\n");
  int outputs = 0;
  for (const auto &entry : fs::directory_iterator(out)) outputs += entry.path().extension() == ".mkv";
  EXPECT_EQ(outputs, 3);
}

// Five items in tasks of two (items 1-2, 3-4 and 5): each item has its own output and result, the
// damaged one in the middle of a group fails alone with its message, and the group's task run
// again converts only what is left.
TEST_F(SlurmTest, GroupedItemsAreConvertedAndReportedOneByOne) {
  fs::create_directories(FDir.File("clips"));
  std::string files;
  for (int i = 1; i <= 5; ++i) {
    const std::string clip = FDir.File("clips/clip" + std::to_string(i) + (i == 2 ? ".mp4" : ".mkv"));
    if (i == 4)
      std::ofstream(clip) << "a damaged download: text where the video should be\n";
    else
      fs::copy_file(i == 2 ? PhoneClip() : TestClip(), clip);
    files += " " + Q(clip);
  }
  // sbatch takes a "%" in the log path as the start of a replacement ("100%j" would become the job
  // number); the folder's own must stay as it is.
  const std::string out = FDir.File("shared/out 100% %j %a");
  const std::string queue = FDir.File("five.marvoqueue");
  ASSERT_EQ(
      Run("-p raw --engine vcodec=mpeg4 --engine acodec=mp2 -o " + Q(out) + " --save-queue " + Q(queue) + files).Status,
      0);

  const TConvResult submitted = Run("--slurm --slurm-items-per-task 2 --wait --queue " + Q(queue));
  EXPECT_EQ(submitted.Status, 1) << submitted.Out << submitted.Err;
  const std::string job = submitted.Out.substr(0, submitted.Out.find('\n'));
  ASSERT_FALSE(job.empty());
  EXPECT_NE(submitted.Err.find("5 items of " + queue + ", 2 per task"), std::string::npos) << submitted.Err;
  const std::string logs = out + "/slurm-logs/";
  // Slurm's own step numbers the tasks: one log per task, named after its first item.
  for (const int task : {1, 3, 5}) EXPECT_TRUE(fs::exists(logs + job + "_" + std::to_string(task) + ".log")) << task;
  for (const int task : {2, 4}) EXPECT_FALSE(fs::exists(logs + job + "_" + std::to_string(task) + ".log")) << task;
  for (const int i : {1, 2, 3, 5}) ExpectConverted(out + "/clip" + std::to_string(i) + "_(new).mkv");
  EXPECT_FALSE(fs::exists(out + "/clip4_(new).mkv"));

  const std::string damaged = FDir.File("clips/clip4.mkv");
  TConvResult status = Run("--slurm-status " + job);
  EXPECT_EQ(status.Status, 1) << status.Err;
  EXPECT_EQ(status.Out.substr(0, status.Out.find('\n') + 1),
            "job " + job + ": 5 items: 4 done, 0 running, 0 pending, 1 failed\n");
  EXPECT_NE(status.Out.find("item 4 " + damaged + " failed (log " + logs + job + "_3.log):\n  marvoconv: " + damaged +
                            ": not a media file we can read"),
            std::string::npos)
      << status.Out;
  // Only item 4's lines: item 3 shares its log and went well.
  EXPECT_EQ(status.Out.find("clip3"), std::string::npos) << status.Out;

  // Slurm's requeue of the task, once the file is mended: item 3 is left as it is, item 4 made.
  fs::copy_file(TestClip(), damaged, fs::copy_options::overwrite_existing);
  const TConvResult rerun = Run("--queue " + Q(queue) + " --item 3-4 --result-prefix " + Q(logs + job + "_"));
  EXPECT_EQ(rerun.Status, 0) << rerun.Err;
  EXPECT_EQ(rerun.Out, out + "/clip3_(new).mkv\n" + out + "/clip4_(new).mkv\n");
  ExpectConverted(out + "/clip4_(new).mkv");
  EXPECT_FALSE(fs::exists(out + "/clip3_(new_1).mkv"));
  status = Run("--slurm-status " + job);
  EXPECT_EQ(status.Status, 0);
  EXPECT_EQ(status.Out, "job " + job + ": 5 items: 5 done, 0 running, 0 pending, 0 failed\n");
}
