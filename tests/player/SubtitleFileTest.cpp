// Subtitle files beside a video as users have them: found by the video's name, read in the
// character set they were written in, refused when they are no text.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "player/SubtitleFile.h"
#include "support/TestSupport.h"

namespace marvo {
namespace {

using test::TTempDir;

void Write(const std::string &path, const std::string &bytes) {
  // Binary mode keeps the line ends and foreign bytes as given. The stream closes on return, so
  // the code under test reads a complete file.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

const std::string OneLine = "1\r\n00:00:01,000 --> 00:00:02,000\r\n%s\r\n\r\n";

std::string SrtWith(const std::string &text) {
  std::string srt = OneLine;
  srt.replace(srt.find("%s"), 2, text);
  return srt;
}

// Writes the FF FE mark, then each character as its byte followed by a zero: "hi" becomes FF FE 68
// 00 69 00. This holds for ASCII input only.
std::string Utf16Le(const std::string &ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// The steps build on one folder, so their order matters. The files are empty because the name
// alone decides the match.
TEST(SubtitleFileTest, TheFileBesideTheVideoIsFoundByItsName) {
  TTempDir folder;
  Write(folder.File("film.mkv"), "");
  EXPECT_EQ(FindSubtitleFile(folder.File("film.mkv")), "");
  Write(folder.File("film.ASS"), "");
  EXPECT_EQ(FindSubtitleFile(folder.File("film.mkv")), folder.File("film.ASS"));
  // The .ASS file is still there, so this also proves that .srt is preferred.
  Write(folder.File("film.srt"), "");
  EXPECT_EQ(FindSubtitleFile(folder.File("film.mkv")), folder.File("film.srt"));
  // Another video's subtitles are not this one's.
  EXPECT_EQ(FindSubtitleFile(folder.File("film2.mkv")), "");
}

TEST(SubtitleFileTest, FilesAreReadInTheirOwnCharacterSetAndNonTextIsRefused) {
  struct TCase {
    const char *Name;
    const char *File;
    std::string Bytes;
    int Lines;  // 0: refused
  };
  // In the Western case E9 is followed by a space, which is neither valid UTF-8 nor a GBK pair.
  // The picture's length of 16 is given because its zero bytes would otherwise end the string
  // early.
  const TCase cases[] = {
      {"UTF-8", "a.srt", SrtWith("\xE4\xBD\xA0\xE5\xA5\xBD"), 1},
      {"GBK, as Chinese Windows saves it", "b.srt", SrtWith("\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7"), 1},
      {"Western Windows code page", "c.srt", SrtWith("caf\xE9 \xA0 \xFF"), 1},
      {"UTF-16 with its mark", "d.srt", Utf16Le(SrtWith("hello")), 1},
      {"ASS", "e.ass",
       "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: "
       "Default,Arial,20\n\n"
       "[Events]\nFormat: Layer, Start, End, Style, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,hello\n",
       1},
      {"a picture named .srt", "f.srt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), 0},
      {"empty", "g.srt", "", 0},
  };
  TTempDir folder;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder.File(c.File);
    Write(path, c.Bytes);
    // Fresh objects for each case, so no event or reason carries over from the one before.
    TTextSubtitles subtitles;
    std::string reason;
    const bool loaded = LoadSubtitleFile(path, 0, subtitles, reason);
    EXPECT_EQ(loaded, c.Lines > 0);
    EXPECT_EQ(subtitles.EventCount(), c.Lines);
    if (loaded)
      EXPECT_EQ(reason, "");
    else
      EXPECT_NE(reason.find(path), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace marvo
