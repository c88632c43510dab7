// Picture and sound in step: a clip that flashes and beeps at the same instants keeps them together
// through every common container and codec, at one codec thread and at many, with and without a
// trim, and a trim or a length gives exactly the part asked for.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "MediaEvents.h"
#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// One picture at 25 fps and a little for the sound codecs' frames.
constexpr double OneFrame = 0.045;

struct TTarget {
  const char *File;
  const char *Video;
  const char *Audio;
};

const TTarget Targets[] = {
    {"out.mkv", "mpeg4", "pcm_s16le"},
    {"out.avi", "mpeg4", "libmp3lame"},
    {"out.mp4", "libx264", "aac"},
    {"out.mpg", "mpeg1video", "mp2"},
};

std::string Describe(const TMediaEvents &events) {
  std::string text = "flashes:";
  for (double t : events.Flashes) text += " " + std::to_string(t);
  text += "\nbeeps:";
  for (double t : events.Beeps) text += " " + std::to_string(t);
  text += "\npictures " + std::to_string(events.Pictures) + " from " + std::to_string(events.FirstPicture) + " to " +
          std::to_string(events.PictureEnd) + ", sound from " + std::to_string(events.FirstSample) + " to " +
          std::to_string(events.SoundEnd);
  return text;
}

}  // namespace

TEST_F(TranscodeTest, PicturesStayWithTheirSoundAtAnyThreadCount) {
  const std::string source = FlashBeepClip("mkv", 4);
  // The source's pictures begin a little after its sound (as Matroska's with B-frames do).
  const TMediaEvents original = FindMediaEvents(source);
  ASSERT_TRUE(original.Ok) << original.Error;
  for (const char *threads : {"1", "8"}) {
    for (const TTarget &target : Targets) {
      SCOPED_TRACE(std::string(target.File) + " threads " + threads);
      Restart();
      Input(source, {{"threads", threads}});
      const std::string output =
          Output(target.File, {{"vcodec", target.Video}, {"acodec", target.Audio}, {"ar", "48000"}});
      ASSERT_EQ(Run(), "");
      const TMediaEvents events = FindMediaEvents(output);
      ASSERT_TRUE(events.Ok) << events.Error;
      SCOPED_TRACE(Describe(events));
      EXPECT_EQ(events.Flashes.size(), 4u);
      EXPECT_EQ(events.Beeps.size(), 4u);
      EXPECT_GE(WorstFlashBeepDistance(events), 0);
      EXPECT_LE(WorstFlashBeepDistance(events), OneFrame);
      EXPECT_NEAR(events.FirstPicture - events.FirstSample, original.FirstPicture - original.FirstSample, OneFrame);
      // The first picture is not repeated to cover a late start.
      EXPECT_NEAR(events.Pictures, 100, 1);
    }
  }
}

TEST_F(TranscodeTest, ATrimStartsAtItsStartWithPictureAndSoundTogether) {
  // Key frames are 10 s apart: the seek lands at 0 s, six seconds before the start.
  const std::string source = FlashBeepClip("mkv", 20);
  struct TCase {
    const char *Name;
    bool StartOnOutput;
    TTarget Target;
  };
  const TCase cases[] = {
      {"avi", false, Targets[1]},
      {"mkv", false, Targets[0]},
      {"mpg", false, Targets[3]},
      {"mp4", false, Targets[2]},
      {"mkv, start given to the output", true, Targets[0]},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    if (c.StartOnOutput) {
      Input(source, {{"threads", "8"}});
      Engine->DispatchOption("ss", "6");
    } else {
      Input(source, {{"threads", "8"}, {"ss", "6"}});
    }
    const std::string output =
        Output(c.Target.File, {{"vcodec", c.Target.Video}, {"acodec", c.Target.Audio}, {"ar", "48000"}, {"t", "3"}});
    EXPECT_EQ(Engine->TotalOutputDuration, 3000);
    ASSERT_EQ(Run(), "");
    const TMediaEvents events = FindMediaEvents(output);
    ASSERT_TRUE(events.Ok) << events.Error;
    SCOPED_TRACE(Describe(events));
    // 6.48 s, 7.48 s and 8.48 s of the source, nothing from before 6 s. Where a beep lands depends
    // on the sound codec's delay (up to about 50 ms for MP3).
    ASSERT_EQ(events.Flashes.size(), 3u);
    ASSERT_EQ(events.Beeps.size(), 3u);
    EXPECT_LE(WorstFlashBeepDistance(events), OneFrame);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(events.Flashes[static_cast<size_t>(i)] - events.FirstPicture, 0.5 + i, 1.5 * OneFrame);
      EXPECT_NEAR(events.Beeps[static_cast<size_t>(i)] - events.FirstSample, 0.5 + i, 1.5 * OneFrame);
    }
    EXPECT_NEAR(events.FirstPicture, events.FirstSample, OneFrame);
    EXPECT_NEAR(events.Pictures, 75, 1);
    EXPECT_NEAR(events.SoundLength(), 3.0, 1.5 * OneFrame);
  }
}

TEST_F(TranscodeTest, TheProgressLengthIsThePartThatIsConverted) {
  Input(FlashBeepClip("mkv", 20), {{"ss", "6"}});
  EXPECT_NEAR(Engine->TotalOutputDuration, 14000, 50);
  Output("rest.mkv", {{"vcodec", "mpeg4"}, {"acodec", "pcm_s16le"}, {"t", "20"}});
  EXPECT_NEAR(Engine->TotalOutputDuration, 14000, 50);
}

TEST_F(TranscodeTest, AStartBeyondTheEndIsAnError) {
  Engine->DispatchOption("ss", "30");
  EXPECT_FALSE(Engine->OpenInputFile(FlashBeepClip("mkv", 4)));
  EXPECT_NE(Engine->LastError.find("is beyond the end of the file"), std::string::npos) << Engine->LastError;
}

TEST_F(TranscodeTest, TheLengthHoldsAcrossATimeStampGap) {
  // One second of picture and sound, a 60 s jump in the time stamps, one more second.
  const std::string source =
      Fixture("gap60s.mkv",
              "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2:sample_rate=48000 "
              "-vf \"setpts='PTS+if(gte(T,1),60/TB,0)'\" -af \"asetpts='PTS+if(gte(T,1),60/TB,0)'\" "
              "-c:v libx264 -g 250 -c:a aac");
  for (const TTarget &target : {Targets[1], Targets[0]}) {
    SCOPED_TRACE(target.File);
    Restart();
    Input(source);
    const std::string output =
        Output(target.File, {{"vcodec", target.Video}, {"acodec", target.Audio}, {"async", "1"}, {"t", "2"}});
    ASSERT_EQ(Run(), "");
    const TMediaEvents events = FindMediaEvents(output);
    ASSERT_TRUE(events.Ok) << events.Error;
    SCOPED_TRACE(Describe(events));
    EXPECT_LE(events.SoundLength(), 2.0 + 1.5 * OneFrame);
    EXPECT_LE(events.Pictures, 51);
  }
}

// Frame-rate conversion and trims: a 25 fps source whose pictures begin a little after its sound
// (as Matroska files with B-frames do) into 29.97 and 25 fps. Each output frame shows the picture
// on screen at its instant, so every flash keeps its distance to its beep to within half an output
// frame, and a trim begins with the picture on screen at its start.
TEST_F(TranscodeTest, EveryFrameShowsThePictureOnScreenAtItsInstant) {
  const std::string source = FlashBeepClip("mkv", 20);
  const TMediaEvents original = FindMediaEvents(source);
  ASSERT_TRUE(original.Ok) << original.Error;
  ASSERT_GE(original.Flashes.size(), 4u);
  ASSERT_GE(original.Beeps.size(), 4u);
  ASSERT_GT(original.FirstPicture, original.FirstSample);
  const double relation = original.Beeps[1] - original.Flashes[1];  // the same for every event
  // A start inside a flash picture: the trim's first picture is that flash.
  const double trimStart = original.Flashes[6] + 0.02;
  for (const char *rate : {"29.97", "25"}) {
    const double frame = 1 / std::atof(rate);
    for (const bool trimmed : {false, true}) {
      for (const TTarget &target : Targets) {
        SCOPED_TRACE(std::string(target.File) + " at " + rate + (trimmed ? ", trimmed" : ""));
        Restart();
        if (trimmed)
          Input(source, {{"threads", "8"}, {"ss", std::to_string(trimStart)}});
        else
          Input(source, {{"threads", "8"}});
        const std::string output = Output(target.File, {{"vcodec", target.Video},
                                                        {"acodec", target.Audio},
                                                        {"ar", "48000"},
                                                        {"r", rate},
                                                        {"t", trimmed ? "3" : "4"}});
        ASSERT_EQ(Run(), "");
        const TMediaEvents events = FindMediaEvents(output);
        ASSERT_TRUE(events.Ok) << events.Error;
        SCOPED_TRACE(Describe(events));
        ASSERT_FALSE(events.Flashes.empty());
        if (trimmed) {
          EXPECT_NEAR(events.Flashes.front(), events.FirstPicture, 1e-3);
        }
        int pairs = 0;
        for (double beep : events.Beeps) {
          double flash = events.Flashes.front();
          for (double f : events.Flashes)
            if (std::fabs(f - beep) < std::fabs(flash - beep)) flash = f;
          // A beep whose flash lies past the end (or before the start) has nothing to compare with.
          if (std::fabs(beep - flash) > 0.2) continue;
          ++pairs;
          EXPECT_NEAR(beep - flash, relation, frame / 2 + 0.002) << "beep at " << beep;
        }
        EXPECT_GE(pairs, trimmed ? 2 : 4);
      }
    }
  }
}

// AVI keeps no time for its sound, which plays from the file's first instant: the sound encoder's
// start-up delay (about 25 ms for MP3) and the pictures' reordering delay (B-frames) would move the
// sound against its picture. Each flash keeps its distance to its beep as in Matroska, which keeps
// a time stamp for every stream, for the same conversion, and the sound ends with the picture.
TEST_F(TranscodeTest, SoundInAviKeepsItsPlaceWhateverTheEncodersDelay) {
  const std::string source = FlashBeepClip("mkv", 4);
  struct TCase {
    const char *Name;
    double Rate;  // of the output
    TOptionList Options;
  };
  const TCase cases[] = {
      {"MPEG-4 and MP3 at 44.1 kHz (the DivX and Xvid profiles)",
       29.97,
       {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"ar", "44100"}, {"r", "29.97"}}},
      {"H.264 with B-frames and MP3", 25, {{"vcodec", "libx264"}, {"acodec", "libmp3lame"}, {"ar", "44100"}}},
      {"MPEG-4 with B-frames and AC-3, resynchronising",
       25,
       {{"vcodec", "mpeg4"}, {"bf", "2"}, {"acodec", "ac3"}, {"ar", "48000"}, {"async", "1"}}},
      {"H.264 with B-frames and PCM", 25, {{"vcodec", "libx264"}, {"acodec", "pcm_s16le"}, {"ar", "48000"}}},
  };
  // Beep minus flash for each beep with a flash near it.
  const auto relations = [](const TMediaEvents &events) {
    std::vector<double> found;
    for (double beep : events.Beeps) {
      double nearest = 1;
      for (double flash : events.Flashes)
        if (std::fabs(beep - flash) < std::fabs(nearest)) nearest = beep - flash;
      if (std::fabs(nearest) < 0.2) found.push_back(nearest);
    }
    return found;
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TMediaEvents events[2];
    const char *files[] = {"out.mkv", "out.avi"};
    for (int i = 0; i < 2; ++i) {
      Restart();
      Input(source, {{"threads", "8"}});
      const std::string output = Output(files[i], c.Options);
      ASSERT_EQ(Run(), "");
      events[i] = FindMediaEvents(output);
      ASSERT_TRUE(events[i].Ok) << events[i].Error;
    }
    SCOPED_TRACE("mkv:\n" + Describe(events[0]) + "\navi:\n" + Describe(events[1]));
    const std::vector<double> expected = relations(events[0]);
    const std::vector<double> got = relations(events[1]);
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(got.size(), expected.size());
    // Matroska keeps the pictures' own times, AVI only whole frames: each flash lies on the AVI
    // frame nearest to its time, which moves every relation by the same part of a frame. The
    // sound keeps its place: only the detection of the beeps in the decoded sound may differ.
    const double shift = got[0] - expected[0];
    EXPECT_LE(std::fabs(shift), 0.5 / c.Rate + 0.002);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_NEAR(got[i] - expected[i], shift, 0.002) << "beep " << i;
    EXPECT_NEAR(events[1].SoundEnd, events[1].PictureEnd, OneFrame);
  }
}
