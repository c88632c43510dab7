/*
 * Checks which engine options may come from a file, at three levels: a single line given to
 * RefusedEngineOption, a queue read by LoadQueue, and a profile section read by
 * ProfileOptionLines. The first returns its reason as text, empty when the line is allowed; the
 * other two throw, and their messages must name the line in the file and quote the option. What a
 * filter may read depends on the sources being converted, so the same filter can pass with one
 * path and fail with another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/EngineOptionTrust.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileKind.h"
#include "app/QueueFile.h"
#include "common/Convert.h"
#include "common/Paths.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

namespace {

// The files a filter may read in the table below. The apostrophe and the space in the second name
// are there to exercise the unescaping of filter arguments.
const std::vector<std::string> Sources = {"/home/me/clips/holiday.mkv", "/home/me/clips/it's here.mkv"};

}  // namespace

TEST(EngineOptionTrust, AFileMayCarryOnlyOptionsThatShapeTheEncode) {
  // Two rows turn on escaping. The subtitles row holds three backslashes before the apostrophe
  // once C++ has read the literal; one round of filter unescaping leaves one backslash, the next
  // leaves "it's here.mkv", which is the second source. In the movie row ending in "\\,x" the
  // escaped comma does not end the filter but belongs to the name, so the file asked for is
  // "holiday.mkv,x", which is no source.
  const struct {
    const char *Line;
    const char *Refusal;  // part of the reason; nullptr: allowed
  } cases[] = {
      // Harmless codec, size, rate and muxer settings, as the built-in profiles use them.
      {"vcodec=libx264", nullptr},
      {"b=2000000", nullptr},
      {"s=1280x720", nullptr},
      {"r=25", nullptr},
      {"preset=medium", nullptr},
      {"movflags=+faststart", nullptr},
      {"x265-params=log-level=error:pools=none:frame-threads=1", nullptr},
      {"metadata=title=a/b", nullptr},
      {"f=matroska", nullptr},
      {"vbsf=h264_mp4toannexb", nullptr},
      {"vfilters=scale=640:-2,setsar=1", nullptr},
      // The picture filters of their own options read nothing.
      {"deint=yadif", nullptr},
      {"vdenoise=nlmeans", nullptr},
      {"vdeblock=strong", nullptr},
      {"vsharpen=light", nullptr},
      {"vgray=1", nullptr},
      {"vflip=both", nullptr},
      {"vfilters=yadif=1 , [a]hflip[b]; [b] vflip", nullptr},
      {"vfilters=movie=/home/me/clips/holiday.mkv[m];[in][m]overlay=10:10", nullptr},
      {"vfilters=movie=filename=/home/me/clips/holiday.mkv:si=0[m];[in][m]overlay", nullptr},
      {"vfilters=subtitles=/home/me/clips/it\\\\\\'s here.mkv", nullptr},
      {"vfilters=subtitles=f=/home/me/clips/holiday.mkv:si=1", nullptr},
      // Files, libraries, devices, protocols and formats that write elsewhere.
      {"vstats_file=/home/me/notes.txt", "not among the options"},
      {"vstats=1", "not among the options"},
      {"passlogfile=/home/me/notes", "not among the options"},
      {"pass=1", "not among the options"},
      {"flags=+bitexact+pass1", "two-pass"},
      {"flags=+bitexact", nullptr},
      {"vhook=/tmp/x.so", "not among the options"},
      {"i=/etc/passwd", "not among the options"},
      {"stats=/home/me/notes.txt", "not among the options"},
      {"protocol_whitelist=file,http,tcp", "not among the options"},
      {"hls_segment_filename=/home/me/x%d.ts", "not among the options"},
      {"f=tee", "format \"tee\""},
      {"f=hls", "format \"hls\""},
      {"f=image2", "format \"image2\""},
      {"x264-params=dump-yuv=/home/me/notes.txt", "\"dump-yuv\" is not a parameter"},
      {"x265-params=log-level=error:csv=/home/me/notes.txt", "\"csv\" is not a parameter"},
      {"vbsf=../x", "no bitstream filter"},
      {"b=1\rvhook=/tmp/x.so", "control character"},
      // Filters that read or write files, scripts and libraries.
      {"vfilters=movie=/etc/passwd[m];[in][m]overlay", "reads the file \"/etc/passwd\""},
      {"vfilters=amovie=/home/me/private.wav", "reads the file \"/home/me/private.wav\""},
      {"vfilters=subtitles=/home/me/other.srt", "reads the file \"/home/me/other.srt\""},
      {"vfilters=ass=filename=/home/me/other.ass", "reads the file \"/home/me/other.ass\""},
      {"vfilters=scale=320:240,movie=/home/me/clips/holiday.mkv\\,x", "reads the file"},
      {"vfilters=movie=/home/me/clips/holiday.mkv:f=lavfi", "may not be given \"f\""},
      {"vfilters=subtitles=/home/me/clips/holiday.mkv:fontsdir=/home/me", "may not be given \"fontsdir\""},
      {"vfilters=drawtext=textfile=/home/me/notes.txt", "filter \"drawtext\""},
      {"vfilters=sendcmd=f=/home/me/cmds.txt", "filter \"sendcmd\""},
      {"vfilters=frei0r=/tmp/x.so", "filter \"frei0r\""},
      {"vfilters=psnr=stats_file=/home/me/notes.txt", "filter \"psnr\""},
      {"vfilters=metadata=mode=print:file=/home/me/notes.txt", "filter \"metadata\""},
      {"vfilters=null,lut3d=/home/me/x.cube", "filter \"lut3d\""},
      {"vfilters=scale@one=320:240,vidstabdetect=result=/home/me/notes.txt", "filter \"vidstabdetect\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Line);
    const std::string reason = RefusedEngineOption(c.Line, Sources);
    // An allowed line is marked by nullptr and not by "", because searching for an empty text
    // succeeds in any reason and the row would then check nothing.
    if (!c.Refusal)
      EXPECT_EQ(reason, "");
    else
      EXPECT_NE(reason.find(c.Refusal), std::string::npos) << reason;
  }
}

// Every refused option stops the whole queue when it is loaded, naming its line and itself.
TEST(EngineOptionTrust, AQueueWithARefusedOptionIsNotLoaded) {
  TTempDir dir;
  std::ofstream(dir.File("x.mkv")) << "x";
  const std::string head = "[queue]\nVersion=1\nProfile=raw\nOutputFolder=out\nItems=1\nEngineOptions=2\n";
  const std::string item = "[item1]\nSourceFile=x.mkv\n";
  const std::string path = dir.File("q.marvoqueue");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // LoadQueue opens the file.
  std::ofstream(path) << head << "Engine1=vcodec=libx264\nEngine2=vstats_file=/home/me/notes.txt\n" << item;
  try {
    LoadQueue(path);
    ADD_FAILURE() << "loaded";
  } catch (const EQueueFileError &e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(path + ", line 8"), std::string::npos) << text;
    EXPECT_NE(text.find("\"vstats_file=/home/me/notes.txt\""), std::string::npos) << text;
  }

  // The item's own source may be read by a filter (burnt-in subtitles of the file itself).
  std::ofstream(path, std::ios::trunc) << head
                                       << "Engine1=vcodec=libx264\nEngine2=vfilters=subtitles=" << dir.File("x.mkv")
                                       << "\n"
                                       << item;
  // The item names its source as plain "x.mkv" while the filter carries the path from dir.File, so
  // this load succeeds only if both are taken for the same file.
  EXPECT_EQ(LoadQueue(path).EngineOptions.size(), 2u);
}

// The profile file is a file like any other a user may be handed: its options are held to the same
// list, and every profile the program ships stays within it.
TEST(EngineOptionTrust, AProfileFileMayNotCarryThemEither) {
  const int profile = SeedProfileCount;
  const std::string head = "[" + ProfileSectionName(profile) + "]\nKind=quality\n";
  // In the profile file options are separated by semicolons; they come back one to a line, without
  // the space after the separator.
  EXPECT_EQ(ProfileOptionLines(TIniDocument::Parse(head + "Options=preset=medium; pix_fmt=yuv420p\n"), profile),
            "preset=medium\npix_fmt=yuv420p");
  try {
    ProfileOptionLines(TIniDocument::Parse(head + "Options=preset=medium;vstats_file=/home/me/notes.txt\n"), profile);
    ADD_FAILURE() << "accepted";
  } catch (const EConvertError &e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("(line 3 of the profile file)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"vstats_file=/home/me/notes.txt\""), std::string::npos) << text;
  }

  const char *source = std::getenv("MARVO_SOURCE_DIR");
  // The source tree is used when the variable is set and not empty, otherwise the copy beside the
  // executable. ExecutableFolder() is joined without a slash, so it has to end in one.
  const std::string shipped = source && *source ? std::string(source) + "/data/marvovideoformat.ini"
                                                : ExecutableFolder() + "marvovideoformat.ini";
  const TIniDocument profiles = TIniFile(shipped).Load();
  // Stops here if the wrong file was found, so that the loop does not run over a document without
  // the shipped profiles.
  ASSERT_TRUE(profiles.SectionExists(ProfileSectionName(0))) << shipped;
  for (int i = 0; i < ProfileCount; ++i) EXPECT_NO_THROW(ProfileOptionLines(profiles, i)) << i;
}
