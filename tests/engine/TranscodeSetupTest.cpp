// The transcode's setup: which input stream feeds which output stream, and every reason for
// which a run refuses to start.

#include <filesystem>
#include <functional>

#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// Audio before video in the file, the opposite of the output's order.
std::string AudioFirstMkv() {
  // The order of the -map options sets the stream order: sound becomes #0.0 and video #0.1, so a
  // copy that merely kept the input's order would show up in the listing.
  return Fixture("xc_audio_first.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -f lavfi -i sine=duration=1 "
                 "-map 1:a -map 0:v -c:v mpeg4 -c:a pcm_s16le -ar 8000 -ac 1");
}

const TOptionList CopyBoth = {{"vcodec", "copy"}, {"acodec", "copy"}};

// Collects the mapping listing from the log in the order it was written. Lines before the "Stream
// mapping:" heading are ignored, even if they look like stream lines; after it the flag stays set,
// and the level and the prefixes alone decide what is kept.
std::vector<std::string> MappingLines(const std::vector<std::pair<int, std::string>> &log) {
  std::vector<std::string> lines;
  bool inListing = false;
  for (const auto &[level, text] : log) {
    if (text == "Stream mapping:") inListing = true;
    if (inListing && level == 1 &&
        (text == "Stream mapping:" || text.rfind("  Stream #", 0) == 0 || text.rfind(" [sync #", 0) == 0))
      lines.push_back(text);
  }
  return lines;
}

}  // namespace

TEST_F(TranscodeTest, OutputStreamsTakeTheirSourcesByTypeByMapAndByProgram) {
  using TLines = std::vector<std::string>;
  struct TCase {
    const char *Name;
    std::function<std::string()> Source;
    // Called after Input, so that options can be applied before or after the output is opened,
    // whichever the case needs.
    std::function<void()> Configure;  // opens the output
    TLines Listing;
    const char *Codecs;
    double Seconds;
  };
  const TCase cases[] = {
      {"order follows the types",
       AudioFirstMkv,
       [this] {
         Output("types.mkv", {{"vcodec", "copy"}, {"acodec", "copy"}});
       },
       {"Stream mapping:", "  Stream #0.1 -> #0.0", "  Stream #0.0 -> #0.1"},
       "mpeg4,pcm_s16le",
       1.0},
      {"second audio output takes the same input",
       AudioFirstMkv,
       [this] {
         Output("twice.mkv", {{"vcodec", "copy"}, {"acodec", "copy"}});
         // newaudio adds a stream to the output that is already open, so it has to follow Output.
         // The source has one audio stream, which therefore feeds both #0.1 and #0.2.
         Apply({{"acodec", "copy"}, {"newaudio", ""}});
       },
       {"Stream mapping:", "  Stream #0.1 -> #0.0", "  Stream #0.0 -> #0.1", "  Stream #0.0 -> #0.2"},
       "mpeg4,pcm_s16le,pcm_s16le",
       1.0},
      {"maps with a sync stream",
       AudioFirstMkv,
       [this] {
         // The second pair of numbers names the sync stream: input stream #0.1 is taken and timed
         // by #0.0, which the listing shows on a line of its own. The second map has no such pair
         // and gets no sync line.
         Apply({{"map", "0:1:0:0"}, {"map", "0:0"}});
         Output("mapped.mkv", {{"vcodec", "copy"}, {"acodec", "copy"}});
       },
       {"Stream mapping:", "  Stream #0.1 -> #0.0", " [sync #0.0]", "  Stream #0.0 -> #0.1"},
       "mpeg4,pcm_s16le",
       1.0},
      {"program id",
       TwoProgramsTs,
       [this] {
         // With video off, the output's single stream is audio. The listing expects #0.1 as its
         // source, so the choice has to respect the program set before the input was opened.
         Output("program.mkv", {{"vn", "1"}, {"acodec", "copy"}});
       },
       {"Stream mapping:", "  Stream #0.1 -> #0.0"},
       "mp2",
       0.5},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    if (std::string(c.Name) == "program id") Apply({{"programid", "2"}});
    Input(c.Source());
    c.Configure();
    // Configure returns nothing, so the path is taken from the engine's own list of outputs.
    const std::string output = Engine->OutputFiles.back().FileName;
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(MappingLines(EngineLog), c.Listing);
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(Codecs(probe), c.Codecs);
    EXPECT_NEAR(Seconds(probe.Format), c.Seconds, 0.15);
  }
}

TEST_F(TranscodeTest, ASetupFailureNamesItsReasonAndWritesNoHeader) {
  struct TCase {
    const char *Message;
    std::function<std::string()> Source;
    std::function<void()> Configure;  // opens the output
  };
  // Builds a Configure function for the cases that need only output options. The options are
  // captured by value because the function runs long after the braced list passed in has gone.
  const auto output = [this](TOptionList options) { return [this, options] { Output("out.mkv", options); }; };
  const TCase cases[] = {
      {"Output file #0 does not contain any stream", H264AacMkv, output({{"vn", "1"}, {"an", "1"}})},
      {"Number of stream maps must match number of output streams", H264AacMkv,
       [this] {
         // One map for an output with two streams, video and audio.
         Apply({{"map", "0:0"}});
         Output("out.mkv", CopyBoth);
       }},
      {"Could not find input stream #0.5", H264AacMkv,
       [this] {
         // Two maps for two output streams, so the count is right and the setup gets as far as
         // looking up stream 5.
         Apply({{"map", "0:5"}, {"map", "0:1"}});
         Output("out.mkv", CopyBoth);
       }},
      {"Could not find sync stream #0.7", H264AacMkv,
       [this] {
         // The source stream 0:0 exists; only the sync stream in the second pair does not.
         Apply({{"map", "0:0:0:7"}, {"map", "0:1"}});
         Output("out.mkv", CopyBoth);
       }},
      {"Codec type mismatch for mapping #0.1 -> #0.0", H264AacMkv,
       [this] {
         // Both streams exist and the count fits, but the order is swapped: output stream #0.0 is
         // video and would be fed from the sound.
         Apply({{"map", "0:1"}, {"map", "0:0"}});
         Output("out.mkv", CopyBoth);
       }},
      {"Could not find input stream matching output stream #0.1", TwoProgramsTs,
       [this] {
         // The output asks for video and audio. The first finds a source in program 1, the second
         // does not, and the search must not fall back to the other program.
         Apply({{"programid", "1"}});
         Output("out.mkv", CopyBoth);
       }},
      {"-acodec copy and -vol are incompatible (frames are not decoded)", H264AacMkv,
       output({{"vcodec", "copy"}, {"acodec", "copy"}, {"vol", "512"}})},
      {"-vcodec copy and CustomHook are incompatible (frames are not decoded)", H264AacMkv,
       [this] {
         // The hook does nothing; that it is set is enough for the refusal, since a copied stream
         // has no decoded pictures to hand to it.
         Engine->OnCustomHookProc = [](TCustomFFmpeg *, TBitmap &, int, int64_t, bool &, bool &) {};
         Output("out.mkv", CopyBoth);
       }},
      {"-vcodec copy and PostHooks are incompatible (frames are not decoded)", H264AacMkv,
       [this] {
         // No hook is installed here: the flags alone make the setup refuse.
         Engine->PreviewFlags = 2;
         Output("out.mkv", CopyBoth);
       }},
      {"Invalid output file index 3 map_meta_data(3,0)", H264AacMkv,
       [this] {
         // The first number is the output file and the second the input file. Only one of each is
         // open, so this case has a bad output index and the next a bad input index.
         Apply({{"map_meta_data", "3:0"}});
         Output("out.mkv", CopyBoth);
       }},
      {"Invalid input file index 4 map_meta_data(0,4)", H264AacMkv,
       [this] {
         Apply({{"map_meta_data", "0:4"}});
         Output("out.mkv", CopyBoth);
       }},
      {"Error while opening codec for output stream #0.0 - maybe incorrect parameters such as bit_rate, rate, width "
       "or height",
       // A rate MPEG-4 cannot signal is replaced by a standard one, unless it is forced.
       H264AacMkv, output({{"vcodec", "mpeg4"}, {"force_fps", "1"}, {"r", "100000"}, {"an", "1"}})},
      {"Could not write header for output file #0 (incorrect codec parameters ?)", WithSubtitlesMkv,
       [this] {
         // The copied subtitles pass the mapping and are refused only when the MP4 header is
         // written, which makes this the latest failure in the table.
         Output("out.mp4", {{"vcodec", "copy"}, {"scodec", "copy"}});
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Message);
    Restart();
    Input(c.Source());
    c.Configure();
    // Read before Run, because a failed run releases its files.
    const std::string path = Engine->OutputFiles.back().FileName;
    EXPECT_EQ(Run(), c.Message);
    // A refused run must leave nothing of its setup behind: both stream lists are empty again and
    // the run's tables are gone.
    EXPECT_TRUE(Engine->OutputStreamList.empty());
    EXPECT_TRUE(Engine->InputStreamList.empty());
    EXPECT_EQ(Engine->RunTables, nullptr);
    // Nothing reached the file, so releasing the files removed it.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(TranscodeTest, PassLogFilesThatCannotBeOpenedStopTheSetup) {
  // The folder "missing" is never created, so the same path fails for writing in pass 1 and for
  // reading in pass 2. The messages name the complete file, with the "-0.log" the engine adds to
  // the prefix.
  const std::string missingFolder = Folder.File("missing/log");
  struct TCase {
    const char *Pass;
    std::string Message;
  };
  const TCase cases[] = {
      {"1", "Cannot write log file " + missingFolder + "-0.log for pass-1 encoding"},
      {"2", "Cannot read log file " + missingFolder + "-0.log for pass-2 encoding"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Pass);
    Restart();
    Input(H264AacMkv());
    Output("pass.avi", {{"vcodec", "mpeg4"}, {"an", "1"}, {"pass", c.Pass}, {"passlogfile", missingFolder}});
    EXPECT_EQ(Run(), c.Message);
  }
}
