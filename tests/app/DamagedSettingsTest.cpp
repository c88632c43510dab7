#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/DamagedSettings.h"
#include "app/IniFile.h"
#include "app/QueueFile.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::FileText;
using marvo::test::TTempDir;
namespace fs = std::filesystem;

// A settings file that cannot be the program's is kept beside the new one, an earlier damaged copy
// too; a good one, however odd its lines, stays where it is.
TEST(DamagedSettings, ADamagedFileIsKeptAsideAndAGoodOneStays) {
  TTempDir dir;
  const std::string settings = dir.File("marvovideoconverter.ini");
  const std::string binary = std::string("[settings]\nOutPutFormat=3\n\0\0\x01\x02", 30);

  EXPECT_EQ(SetAsideDamagedSettings(settings).KeptAs, "");  // missing: nothing to do
  std::ofstream(settings) << "[settings]\nOutPutFormat=3\ngarbage line\n[\n";
  EXPECT_EQ(SetAsideDamagedSettings(settings).KeptAs, "");
  EXPECT_TRUE(fs::exists(settings));

  std::ofstream(settings, std::ios::binary | std::ios::trunc) << binary;
  const TDamagedSettings first = SetAsideDamagedSettings(settings);
  EXPECT_EQ(first.KeptAs, settings + ".damaged");
  EXPECT_EQ(first.Reason, "it holds binary data");
  EXPECT_EQ(DamagedSettingsText(settings, first), "the settings file " + settings +
                                                      " is damaged (it holds binary data); it is kept as " + settings +
                                                      ".damaged and the default settings are used");
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_EQ(FileText(settings + ".damaged"), binary);

  // Larger than any settings file (a sparse file: no disk is spent on it).
  { std::ofstream(settings) << "[settings]\n"; }
  fs::resize_file(settings, MaxSettingsFileBytes + 1);
  const TDamagedSettings second = SetAsideDamagedSettings(settings);
  EXPECT_EQ(second.KeptAs, settings + ".damaged.2");
  EXPECT_NE(second.Reason.find("larger than 4 MB"), std::string::npos) << second.Reason;
  EXPECT_EQ(FileText(settings + ".damaged"), binary);
}

// A file beyond any this program writes is not read into memory: it reads as empty, a write
// refuses to replace it, and a queue that large is refused with its size.
TEST(DamagedSettings, FilesLargerThanAnyOfTheProgramsAreNotRead) {
  TTempDir dir;
  const std::string path = dir.File("huge.ini");
  { std::ofstream(path) << "[settings]\nOutPutFormat=3\n"; }
  fs::resize_file(path, MaxIniFileBytes + 1);
  TIniFile file(path);
  EXPECT_EQ(file.ReadInteger("settings", "OutPutFormat", -1), -1);
  EXPECT_THROW(file.WriteInteger("settings", "OutPutFormat", 4), EIniFileException);
  EXPECT_EQ(fs::file_size(path), MaxIniFileBytes + 1);
  try {
    LoadQueue(path);
    ADD_FAILURE() << "loaded";
  } catch (const EQueueFileError &e) {
    EXPECT_NE(std::string(e.what()).find("is larger than 64 MB"), std::string::npos) << e.what();
  }
  // At the limit itself a file is read.
  fs::resize_file(path, MaxIniFileBytes);
  EXPECT_EQ(file.ReadInteger("settings", "OutPutFormat", -1), 3);
}
