// What the profiles keep of a source besides its picture and sound: attached fonts and covers, and
// chapters where the target's players can find them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "MarvoConvRunner.h"
#include "OutputChecks.h"
#include "app/ProfileCatalogue.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// A file of the fixture folder written by `write` once, under its final name only when complete.
std::string MadeOnce(const std::string &name, const std::function<void(std::ofstream &)> &write) {
  const std::string path = FixtureFolder() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  const std::string temporary = path + ".part" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::binary);
    write(file);
  }
  std::rename(temporary.c_str(), path.c_str());
  return path;
}

// The font that styles a film's ASS subtitles, attached to its Matroska file as players want it.
std::string FontBytes() {
  // A TrueType file's version word, then a body whose every byte value shows it came through whole.
  std::string bytes("\x00\x01\x00\x00", 4);
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

std::string FontFilmClip() {
  const std::string font = MadeOnce("attached_font_ttf_260b.ttf", [](std::ofstream &f) { f << FontBytes(); });
  const std::string ass = MadeOnce("attached_font_styled.ass", [](std::ofstream &f) {
    f << "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
         "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
         "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\nStyle: "
         "Default,Attached Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,"
         "1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:00.20,0:00:00.90,Default,,0,0,0,,Hello\n";
  });
  return Fixture("h264_aac_ass_ttf-attachment_320x240_1s.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -i " +
                     ShellQuote(ass) + " -map 0 -map 1 -map 2 -c:v libx264 -threads 2 -c:a aac -c:s copy -attach " +
                     ShellQuote(font) + " -metadata:s:t mimetype=application/x-truetype-font");
}

// A song with its cover picture, as tagged MP3 files come.
std::string CoverSongClip() {
  return Fixture("mp3_with_red_cover_200x200_2s.mp3",
                 "-f lavfi -i sine=frequency=330:duration=2 -f lavfi -i color=c=red:size=200x200:duration=0.04 "
                 "-map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v mjpeg -pix_fmt yuvj420p -frames:v 1 "
                 "-disposition:v attached_pic -id3v2_version 3 -metadata title=Cover_Song");
}

void PutLe32(std::string &bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A recorder's WAV with one cue point (a chapter marker) at 0.5 s, in a "cue " chunk before its
// samples.
std::string OneMarkerWav() {
  const std::string plain = Fixture("pcm_s16_44k1_mono_2s.wav", "-f lavfi -i sine=duration=2 -c:a pcm_s16le");
  return MadeOnce("pcm_s16_44k1_mono_2s_one_cue_at_0.5s.wav", [&](std::ofstream &f) {
    const std::string wav = FileText(plain);
    const size_t data = wav.find("data");
    std::string cue = "cue ";
    PutLe32(cue, 4 + 24);
    PutLe32(cue, 1);                                      // one point
    PutLe32(cue, 1);                                      // its id
    PutLe32(cue, 22050);                                  // position in samples
    cue += "data";                                        // the chunk it points into
    for (uint32_t v : {0u, 0u, 22050u}) PutLe32(cue, v);  // chunk start, block start, sample offset
    std::string body = wav.substr(8, data - 8) + cue + wav.substr(data);
    std::string out = "RIFF";
    PutLe32(out, static_cast<uint32_t>(body.size()));
    f << out << body;
  });
}

int CountChapters(const std::string &path) {
  std::string output;
  RunCommand("ffprobe -v error -show_entries chapter=start_time -of csv=p=0 " + ShellQuote(path), &output);
  int lines = 0;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);) lines += !Trim(line).empty();
  return lines;
}

}  // namespace

TEST(StreamsKept, MatroskaOutputsKeepAttachedFontsAndFilmProfilesKeepASongsCover) {
  const std::string film = FontFilmClip();
  const std::string song = CoverSongClip();
  ASSERT_FALSE(film.empty());
  ASSERT_FALSE(song.empty());
  TTempDir out;
  TMarvoConv conv;

  // Change container only, and a re-encoding profile into Matroska: the font comes along byte for
  // byte with its name and type, beside the ASS subtitles it styles.
  for (const int p : {54, 48}) {
    SCOPED_TRACE(ProfileTitle(p));
    const std::string folder = out.File(std::to_string(p));
    const TConvResult r = conv.Run("-p " + std::to_string(p) + " -o " + ShellQuote(folder) + " " + ShellQuote(film));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string output = Trim(r.Out);
    const TProbeResult probe = Probe(output);
    ASSERT_EQ(probe.CountStreams("attachment"), 1);
    const auto &font = *probe.Stream("attachment");
    EXPECT_EQ(Field(font, "tags.filename"), "attached_font_ttf_260b.ttf");
    EXPECT_EQ(Field(font, "tags.mimetype"), "application/x-truetype-font");
    EXPECT_EQ(Field(*probe.Stream("subtitle"), "codec_name"), "ass");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(folder) + " && ffmpeg -v error -nostdin -dump_attachment:t:0 font.ttf -i " +
                         ShellQuote(output) + " 2>/dev/null; test -f font.ttf"),
              0);
    EXPECT_EQ(FileText(folder + "/font.ttf"), FontBytes());
  }

  // MP4 holds no attachments: left out, and the user is told.
  TConvResult r = conv.Run("-p 42 -o " + ShellQuote(out.File("mp4")) + " " + ShellQuote(film));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("(ttf) is left out"), std::string::npos) << r.Err;
  EXPECT_EQ(Probe(Trim(r.Out)).CountStreams("attachment"), 0);

  // A film profile given a song keeps every track, its cover among them.
  r = conv.Run("-p 42 -o " + ShellQuote(out.File("song")) + " " + ShellQuote(song));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult probe = Probe(Trim(r.Out));
  ASSERT_EQ(probe.CountStreams("video"), 1);
  EXPECT_EQ(Field(*probe.Stream("video"), "disposition.attached_pic"), "1");
  EXPECT_EQ(Field(*probe.Stream("audio"), "codec_name"), "aac");
  EXPECT_EQ(Field(probe.Format, "tags.title"), "Cover_Song");
}

TEST(StreamsKept, ChaptersOnlyWhereTheTargetsPlayersFindThem) {
  const std::string wav = OneMarkerWav();
  ASSERT_FALSE(wav.empty());
  ASSERT_EQ(CountChapters(wav), 1);
  TTempDir out;
  TMarvoConv conv;
  // MP4 without a picture cannot carry them: decoding such a file reports "Referenced QT chapter
  // track not found". They are left out with a notice.
  for (const int p : {42, 43, 44, 45, 46}) {
    SCOPED_TRACE(ProfileTitle(p));
    const TConvResult r =
        conv.Run("-p " + std::to_string(p) + " -o " + ShellQuote(out.File(std::to_string(p))) + " " + ShellQuote(wav));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(DecodeComplaints(Trim(r.Out)), "");
    EXPECT_NE(r.Err.find("the 1 chapter is left out"), std::string::npos) << r.Err;
  }
  // Matroska keeps it.
  const TConvResult r = conv.Run("-p 54 -o " + ShellQuote(out.File("mkv")) + " " + ShellQuote(wav));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(CountChapters(Trim(r.Out)), 1);
  EXPECT_EQ(DecodeComplaints(Trim(r.Out)), "");
}
