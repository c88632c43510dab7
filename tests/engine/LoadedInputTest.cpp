// A task that takes the file its batch start's probe has opened and analysed already, instead of
// opening and analysing it a second time.

#include <gtest/gtest.h>

#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"

namespace marvo::test {
namespace {

class LoadedInput : public ComponentTest {
 protected:
  // Appends a task for `input`, given the file a probe loaded; whether the task reads from that
  // very file. The task is task 0.
  bool AppendTakingTheProbesFile(const std::string &input, TInputOptions &in) {
    TAVProbe probe;
    EXPECT_TRUE(probe.LoadFile(input));
    const AVFormatContext *loaded = probe.FormatContext();
    const int index = Component->AppendInputFile(input, &in, probe.TakeLoadedFile());
    EXPECT_EQ(index, 0) << Component->LastErrorMessage();
    return index == 0 && Component->Tasks().Items(0)->InputFiles.at(0).Context.get() == loaded;
  }
  // Ready for another run.
  void ForgetNotices() {
    std::lock_guard<std::mutex> lock(Lock);
    FNotices.clear();
  }
};

}  // namespace

TEST_F(LoadedInput, APlainOpenTakesTheFileAndLosesNoPacket) {
  // Matroska with B-frames, and an MPEG programme stream, whose demuxer has no options of its own.
  const std::string programmeStream =
      Fixture("loaded_ps.mpg",
              "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1:sample_rate=48000 "
              "-c:v mpeg2video -c:a mp2");
  int n = 0;
  for (const std::string &input : {H264AacMkv(), programmeStream}) {
    SCOPED_TRACE(input);
    TInputOptions in;
    // As a copy asks: generated times only steer the reads after the open.
    in.ExtOptions = "fflags=+genpts";
    ASSERT_TRUE(AppendTakingTheProbesFile(input, in));
    const AVFormatContext *taken = Component->Tasks().Items(0)->InputFiles.at(0).Context.get();
    EXPECT_TRUE(taken->flags & AVFMT_FLAG_GENPTS);
    // The stop request reaches reads of the taken file too.
    EXPECT_NE(taken->interrupt_callback.callback, nullptr);
    TOutputOptions out;
    out.VideoCodec = "copy";
    out.AudioCodec = "copy";
    const std::string output = Temp.File("taken" + std::to_string(n++) + ".mkv");
    ASSERT_TRUE(Component->AppendOutputFile(0, output, &out)) << Component->LastErrorMessage();
    Component->StartTasks(1);
    ASSERT_TRUE(RunToEnd());
    Component->RemoveAllTasks();
    ForgetNotices();

    const TProbeResult source = Probe(input, true);
    const TProbeResult copy = Probe(output, true);
    ASSERT_TRUE(source.Ok && copy.Ok);
    for (const char *type : {"video", "audio"}) {
      ASSERT_NE(copy.Stream(type), nullptr) << type;
      EXPECT_EQ(copy.Stream(type)->at("nb_read_frames"), source.Stream(type)->at("nb_read_frames")) << type;
    }
  }
}

TEST_F(LoadedInput, AnOpenWithItsOwnOptionsOpensTheFileAgain) {
  struct TCase {
    const char *What;
    std::string FileFormat;
    std::string ExtOptions;
  };
  const TCase cases[] = {
      {"a forced demuxer", "matroska", ""},
      {"a demuxer option", "", "probesize=100000"},
      {"a demuxer flag for the open", "", "fflags=+genpts+ignidx"},
      {"a forced decoder", "", "vcodec=h264"},
  };
  for (const TCase &c : cases) {
    TInputOptions in;
    in.FileFormat = c.FileFormat;
    in.ExtOptions = c.ExtOptions;
    EXPECT_FALSE(AppendTakingTheProbesFile(H264AacMkv(), in)) << c.What;
    ASSERT_EQ(Component->TaskCount(), 1) << c.What;
    EXPECT_EQ(Component->Tasks().Items(0)->InputFiles.at(0).Streams.size(), 2u) << c.What;
    Component->RemoveAllTasks();
  }
}

}  // namespace marvo::test
