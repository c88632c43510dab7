#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/ProfileShare.h"
#include "app/QueueFile.h"
#include "app/TaskOptionsBuilder.h"
#include "app/UserProfiles.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "engine/TaskOptions.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::FileText;
using marvo::test::TTempDir;

namespace {

std::string ShippedProfileFile() {
  const char *source = std::getenv("MARVO_SOURCE_DIR");
  return source && *source ? std::string(source) + "/data/marvovideoformat.ini"
                           : ExecutableFolder() + "marvovideoformat.ini";
}

// A machine of its own: a settings folder, with the shipped profile file.
struct TMachine {
  TTempDir Dir;
  std::string Settings() const { return Dir.File("marvovideoconverter.ini"); }
  std::string Profiles() const { return ShippedProfileFile(); }
};

// What the converter is told for one fixture: a 1280x720 picture at 4 Mbit/s.
std::string Built(const TMachine &machine, int profile) {
  TSourcePicture source;
  source.Width = 1280;
  source.Height = 720;
  source.BitRate = 4000000;
  source.DisplayAspect = 16.0 / 9.0;
  TlvFilesRecord row;
  row.SourceFile = "/videos/holiday.mkv";
  TOutputOptions out;
  TInputOptions in;
  out.FileName = "/out/holiday_(new).mp4";
  TTaskOptionsBuilder(machine.Settings(), machine.Profiles()).BuildTaskOptions(row, profile, out, in, source);
  return Format(
      "format=%s vcodec=%s tag=%s novideo=%d size=%s aspect=%s rate=%s vb=%d gop=%d pads=%d,%d,%d,%d vf=%s "
      "acodec=%s noaudio=%d ac=%d ar=%d ab=%d vol=%d ext=[%s] in=[%s]",
      out.FileFormat.c_str(), out.VideoCodec.c_str(), out.VideoTag.c_str(), out.DisableVideo, out.FrameSize.c_str(),
      out.FrameAspectRatio.c_str(), out.FrameRate.c_str(), out.VideoBitrate, out.GopSize, out.PadTop, out.PadBottom,
      out.PadLeft, out.PadRight, out.VideoFilters.c_str(), out.AudioCodec.c_str(), out.DisableAudio, out.AudioChannels,
      out.AudioSampleRate, out.AudioBitrate, out.AudioVolume, out.ExtOptions.c_str(), in.ExtOptions.c_str());
}

// The last entry of each list the profile offers: a choice unlike the profile's defaults.
TProfileSelection LastEntries(const TMachine &machine, int profile) {
  const TProfileLists lists = TProfileChoice(machine.Settings(), machine.Profiles()).LoadLists(profile);
  TProfileSelection selection{};
  for (TProfileList list : AllProfileLists)
    selection[static_cast<size_t>(list)] = static_cast<int>(lists[list].Entries.size()) - 1;
  return selection;
}

void Write(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// A changed profile taken to another machine converts there as it did where it was exported, for
// every built-in profile (device profiles with and without H.264 tuning, quality, audio, remux).
TEST(ProfileShareTest, ExportThenImportGivesTheSameOptions) {
  const std::string shippedBefore = FileText(ShippedProfileFile());
  for (int profile = 0; profile < ProfileCount; ++profile) {
    SCOPED_TRACE(Format("profile %d", profile));
    TMachine home, away;
    TProfileChoice(home.Settings(), home.Profiles()).Save(profile, LastEntries(home, profile));
    const std::string file = home.Dir.File("mine.marvoprofile");
    ExportProfile(home.Settings(), home.Profiles(), profile, file);

    const TImportedProfile imported = ImportProfile(away.Settings(), away.Profiles(), file);
    EXPECT_EQ(imported.Index, ProfileCount);
    EXPECT_EQ(Built(away, imported.Index), Built(home, profile));
    // The built-in profile stays as it is shipped on the machine that imported it.
    EXPECT_FALSE(TIniFile(away.Settings()).SectionExists(ProfileSectionName(profile)));
  }
  EXPECT_EQ(FileText(ShippedProfileFile()), shippedBefore);
}

// Each import is a new "my" profile after the last, with a title no other profile has; the list
// names them in order, and the catalogue of built-in profiles never changes.
TEST(ProfileShareTest, ImportsAreNumberedAfterTheCatalogueWithTitlesOfTheirOwn) {
  TMachine machine;
  const std::string file = machine.Dir.File("share.ini");
  ExportProfile(machine.Settings(), machine.Profiles(), 44, file);
  const TImportedProfile first = ImportProfile(machine.Settings(), machine.Profiles(), file);
  const TImportedProfile second = ImportProfile(machine.Settings(), machine.Profiles(), file);
  EXPECT_EQ(first.Index, 56);
  EXPECT_EQ(second.Index, 57);
  EXPECT_EQ(first.Title, "MP4 H.264 720p (2) (*.mp4)");
  EXPECT_EQ(second.Title, "MP4 H.264 720p (3) (*.mp4)");
  const std::vector<TUserProfile> mine = ReadUserProfiles(machine.Settings());
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[1].Title, second.Title);
  EXPECT_EQ(ProfileTitleFor(machine.Settings(), 44), "MP4 H.264 720p (*.mp4)");
  EXPECT_EQ(static_cast<int>(CatalogueTitles().size()), ProfileCount);
  // The user's own file cannot redefine a built-in profile, even by hand.
  TIniFile(UserProfileFile(machine.Settings())).WriteString("formatInfo44", "FileExt", "avi");
  EXPECT_EQ(ProfileFileExt(LoadProfileDocument(machine.Profiles(), machine.Settings()), 44), "mp4");
}

// A damaged or hostile file is refused with what is wrong and where; nothing is added.
TEST(ProfileShareTest, DamagedFilesAreRefusedNamingTheFault) {
  const std::string good =
      "[profile]\nVersion=1\nTitle=Mine (*.mp4)\nFileExt=mp4\nVideoEncoder=H264\n"
      "AudioEncoder=AAC\nVolume=100%\n";
  struct TCase {
    const char *What;
    std::string Text;
    std::string Refusal;
  };
  const std::vector<TCase> cases = {
      {"not a profile", "[queue]\nVersion=1\n", "line 1: the section [queue] is not one of a profile"},
      {"no section", "hello\n", "line 1: 'hello' is not KEY=VALUE"},
      {"empty", "", "is not a Marvo Video Converter profile (it has no [profile])"},
      {"no version", "[profile]\nTitle=x\n", "it has no Version"},
      {"newer", "[profile]\nVersion=7\nTitle=x\n", "newer version of the program (profile format 7"},
      {"unknown key", good + "Colour=blue\n", "line 8: unknown key 'Colour'"},
      {"twice", good + "fileext=mkv\n", "line 8: the key 'fileext' again (first on line 4)"},
      {"no title", "[profile]\nVersion=1\nFileExt=mp4\n", "gives no Title"},
      {"bad extension", "[profile]\nVersion=1\nTitle=x\nFileExt=../../bin\n",
       "line 4: FileExt is '../../bin', not a file extension"},
      {"bad kind", good + "Kind=magic\n", "line 8: Kind is 'magic', not quality, audio or remux"},
      {"bad index", good + "iVideoEncoder=5\n", "line 8: iVideoEncoder is '5', not an entry of VideoEncoder (-1 to 0)"},
      {"bad volume", "[profile]\nVersion=1\nTitle=x\nVolume=loud\n", "line 4: Volume is 'loud', which holds 'loud'"},
      {"bad tuning", good + "paraGop=often\n", "line 8: paraGop is 'often', not a whole number"},
      {"two sections", good + "[profile]\n", "line 8: a second [profile] section"},
      {"hostile option", good + "Options=b=1M;passlogfile=/home/user/.bashrc\n",
       "line 8: the engine option \"passlogfile=/home/user/.bashrc\" is refused"},
      {"hostile filter", good + "Options=vfilters=movie=/etc/shadow\n",
       "line 8: the engine option \"vfilters=movie=/etc/shadow\" is refused"},
      {"no volume", "[profile]\nVersion=1\nTitle=x\nFileExt=mp4\nAudioEncoder=AAC\n", "cannot be used: "},
      {"too large", "[profile]\nVersion=1\nTitle=x\n;" + std::string(70000, 'x') + "\n", "larger than 64 KB"},
  };
  TMachine machine;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = machine.Dir.File("damaged.ini");
    Write(path, c.Text);
    try {
      ImportProfile(machine.Settings(), machine.Profiles(), path);
      ADD_FAILURE() << "imported";
    } catch (const EProfileShareError &e) {
      EXPECT_NE(std::string(e.what()).find(c.Refusal), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(ReadUserProfiles(machine.Settings()).empty());
  EXPECT_FALSE(FileExists(machine.Settings()));
  // The good one itself goes in.
  Write(machine.Dir.File("good.ini"), good);
  EXPECT_EQ(ImportProfile(machine.Settings(), machine.Profiles(), machine.Dir.File("good.ini")).Title, "Mine (*.mp4)");
}

// A queue of an imported profile converts on a machine without the import: the queue carries the
// profile, which joins the user's own there (once, however often the queue is opened).
TEST(ProfileShareTest, QueuesCarryTheUsersOwnProfile) {
  TMachine home, away;
  TProfileChoice(home.Settings(), home.Profiles()).Save(43, LastEntries(home, 43));
  ExportProfile(home.Settings(), home.Profiles(), 43, home.Dir.File("p.ini"));
  const int mine = ImportProfile(home.Settings(), home.Profiles(), home.Dir.File("p.ini")).Index;
  Write(home.Dir.File("clip.mkv"), "x");
  TlvFilesRecord row;
  row.SourceFile = home.Dir.File("clip.mkv");
  const std::string queuePath = home.Dir.File("batch.mvq");
  SaveQueue(queuePath, QueueFromSettings(home.Settings(), mine, home.Dir.Path(), {row}));

  const TQueue loaded = LoadQueue(queuePath);
  ApplyQueueSettings(away.Settings(), loaded);
  ApplyQueueSettings(away.Settings(), loaded);
  ASSERT_EQ(ReadUserProfiles(away.Settings()).size(), 1u);
  EXPECT_EQ(TIniFile(away.Settings()).ReadInteger("settings", "OutPutFormat", -1), ProfileCount);
  EXPECT_EQ(Built(away, ProfileCount), Built(home, mine));
  EXPECT_EQ(Built(away, ProfileCount), Built(home, 43));

  // A queue whose carried profile asks for a hostile option is not used.
  std::string text = FileText(queuePath);
  const size_t at = text.find("Options=", text.find("[myprofile]"));
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at) - at, "Options=vfilters=movie=/etc/shadow");
  Write(queuePath, text);
  try {
    LoadQueue(queuePath);
    ADD_FAILURE() << "loaded";
  } catch (const EQueueFileError &e) {
    EXPECT_NE(std::string(e.what()).find("vfilters=movie=/etc/shadow\" is refused"), std::string::npos) << e.what();
  }
}
