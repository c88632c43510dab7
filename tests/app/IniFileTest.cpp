/*
 * Checks TIniFile and its in-memory form TIniDocument on real files in temporary folders. Simple
 * reads and writes come first, then the exact bytes a rewrite leaves, then refused or failed
 * writes, and last readers and writers working at the same time. A write changes the document and
 * replaces the whole file, so the tests compare complete file texts and count folder entries to
 * find lost lines or leftovers. The concurrent tests give each writer its own TIniFile, so the
 * path is what the writers share.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/AtomicFile.h"
#include "app/IniFile.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

namespace {

// Read in binary so that line ends and the byte order mark are compared as stored. A file that
// cannot be opened gives an empty text.
std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string &path, const std::string &text) {
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // a TIniFile opens it.
  std::ofstream(path, std::ios::binary) << text;
}

// Files in the folder besides the writers' lock files (".<name>.lock", which stay).
size_t EntriesIn(const std::string &folder) {
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The length test means a file named just ".lock" is still counted, as it names no file that
    // it locks.
    if (!(name[0] == '.' && name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)) ++count;
  }
  return count;
}

}  // namespace

TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase) {
  TTempDir dir;
  TIniFile ini(dir.File("settings.ini"));
  ini.WriteString("settings", "snapOutPutDir", "/home/a/snaps");
  ini.WriteInteger("Settings", "priority", 2);

  EXPECT_EQ(ini.ReadString("SETTINGS", "SnapOutPutDir", "x"), "/home/a/snaps");
  EXPECT_EQ(ini.ReadInteger("settings", "Priority", 1), 2);

  // Writing with another spelling replaces the value instead of adding a second key.
  ini.WriteString("SETTINGS", "SNAPOUTPUTDIR", "/b");
  // The first spelling of section and key stays in the file; only the value is replaced, and
  // "priority" joined the existing section although it was written under "Settings".
  EXPECT_EQ(FileText(ini.FileName()), "[settings]\nsnapOutPutDir=/b\npriority=2\n");
}

// Each part answers for its section exactly as the whole document does: any spelling of the name,
// a name written twice read as one, nothing from before the first heading or from other sections.
TEST(IniFile, SectionsSplitApartReadAsTheWhole) {
  const TIniDocument doc = TIniDocument::Parse(
      "stray=0\n[queue]\nItems=2\n; a note\n[Item1]\nSourceFile=/a.mkv\n[item2]\nSourceFile=/b.mkv\n"
      "[ITEM1]\nStartTime=500\nSourceFile=/c.mkv\n");
  const auto parts = doc.SplitSections();
  // Five headings' worth of spelling collapse to three parts, keyed by the lower-case name: queue,
  // item1 and item2. The stray key before the first heading gets no part.
  ASSERT_EQ(parts.size(), 3u);
  for (const char *section : {"queue", "item1", "Item2"})
    for (const char *key : {"Items", "SourceFile", "StartTime", "stray"}) {
      SCOPED_TRACE(std::string(section) + " " + key);
      const TIniDocument &part = parts.at(LowerCase(section));
      // Missing keys are compared too: "stray" must be as absent from a part as it is from the
      // sections of the whole.
      EXPECT_EQ(part.Value(section, key), doc.Value(section, key));
    }
  // Keys lists both stretches of the section in file order and keeps the repeated SourceFile.
  EXPECT_EQ(parts.at("item1").Keys("item1"), (std::vector<std::string>{"SourceFile", "StartTime", "SourceFile"}));
  EXPECT_FALSE(parts.at("queue").SectionExists("item2"));
}

TEST(IniFile, ReadersApplyTheirOwnDefaults) {
  TTempDir dir;
  const std::string path = dir.File("settings.ini");
  WriteText(path,
            "[settings]\nOutPutFormat=abc\njpgCmp= 45 \nsnapBmp=1\nsnapJpg=2\nsnapFullSize=0\nempty=\n"
            "hex=$10\n");
  TIniFile ini(path);
  struct Case {
    const char *key;
    int fallback;
    int expected;
  } integers[] = {
      {"OutPutFormat", 0, 0},  // not a number: the reader's default
      {"OutPutFormat", 7, 7}, {"jpgCmp", 30, 45}, {"missing", 30, 30}, {"empty", 5, 5}, {"hex", 0, 16},
  };
  // Blanks around a number are ignored, so " 45 " reads as 45, and a leading "$" marks
  // hexadecimal, so "$10" reads as 16.
  for (const Case &c : integers) EXPECT_EQ(ini.ReadInteger("settings", c.key, c.fallback), c.expected) << c.key;

  EXPECT_TRUE(ini.ReadBool("settings", "snapBmp", false));
  // The key is present, so the fallback of true does not apply.
  EXPECT_FALSE(ini.ReadBool("settings", "snapJpg", true));  // only 1 means on
  EXPECT_FALSE(ini.ReadBool("settings", "snapFullSize", true));
  EXPECT_TRUE(ini.ReadBool("settings", "snapSmallSize", true));
  EXPECT_EQ(ini.ReadString("settings", "empty", "default"), "");  // present but empty is not missing
  EXPECT_EQ(ini.ReadString("other", "jpgCmp", "none"), "none");
}

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesItWithItsFolder) {
  TTempDir dir;
  const std::string path = dir.Path() + "/deeper/still/settings.ini";
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "fallback"), "fallback");
  EXPECT_FALSE(ini.SectionExists("settings"));
  EXPECT_TRUE(ini.Sections().empty());

  // Two folder levels are missing here, and the write has to make both.
  ini.WriteInteger("settings", "OutPutFormat", 3);
  EXPECT_EQ(FileText(path), "[settings]\nOutPutFormat=3\n");
}

TEST(IniFile, RewritePreservesOtherLinesAndOrder) {
  TTempDir dir;
  const std::string path = dir.File("profiles.ini");
  WriteText(path,
            "\xEF\xBB\xBF; comment kept\r\n[formatInfo0]\r\nFileExt = mp4\r\nVideoSize=320x240, 640x480\r\n\r\n"
            "[formatInfo1]\r\n# another comment\r\nFileExt=avi\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("formatInfo0", "FileExt", ""), "mp4");
  EXPECT_EQ(ini.ReadString("formatInfo0", "VideoSize", ""), "320x240, 640x480");

  ini.WriteString("formatInfo0", "Format", "ipod");       // new key: end of its section, before the gap
  ini.WriteString("formatInfo1", "FileExt", "mov");       // changed in place
  ini.WriteString("formatInfo2", "FileExt", "3gp");       // new section at the end
  ini.WriteString("formatInfo0", "Description", "iPod");  // again after the previous new key
  // Line ends become plain line feeds and the byte order mark stays. Lines that were not changed
  // keep their spacing, as "FileExt = mp4" shows, and a new section is set off by an empty line.
  EXPECT_EQ(FileText(path),
            "\xEF\xBB\xBF; comment kept\n[formatInfo0]\nFileExt = mp4\nVideoSize=320x240, 640x480\nFormat=ipod\n"
            "Description=iPod\n\n[formatInfo1]\n# another comment\nFileExt=mov\n\n[formatInfo2]\nFileExt=3gp\n");
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"formatInfo0", "formatInfo1", "formatInfo2"}));
  EXPECT_EQ(ini.Keys("FORMATINFO0"), (std::vector<std::string>{"FileExt", "VideoSize", "Format", "Description"}));
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TTempDir dir;
  const std::string path = dir.File("s.ini");
  WriteText(path, "[a]\nk=1\n; about b\n[B]\nk=2\nj=3\n[c]\nk=4\n[b]\nk=5\n");
  TIniFile ini(path);
  ini.EraseSection("b");  // every section of that name, with its lines
  // The note "; about b" stands before the [B] heading, so it belongs to section a and survives.
  EXPECT_EQ(FileText(path), "[a]\nk=1\n; about b\n[c]\nk=4\n");
  // Only the key's line goes; the empty section keeps its heading and still exists.
  ini.DeleteKey("C", "K");
  EXPECT_FALSE(ini.ValueExists("c", "k"));
  EXPECT_TRUE(ini.SectionExists("c"));
  EXPECT_EQ(ini.ReadInteger("a", "k", 0), 1);
  ini.EraseSection("missing");  // no change, no failure
  EXPECT_EQ(FileText(path), "[a]\nk=1\n; about b\n[c]\n");
}

TEST(IniFile, UntrustedTextCannotChangeTheFileStructure) {
  TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  ini.WriteString("settings", "OutPutDir", "/home/a/videos");
  const std::string before = FileText(ini.FileName());

  // A folder name with a line break would otherwise add a section of its own choosing.
  EXPECT_THROW(ini.WriteString("settings", "OutPutDir", "/tmp/x\n[formatInfo0]\nparaVideoEncoder=rawvideo"),
               EIniFileException);
  EXPECT_THROW(ini.WriteString("settings", "a=b", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("set]tings", "k", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("settings", "", "1"), EIniFileException);
  // The length is passed because a plain literal would end at the null character and leave "k", a
  // valid key that would not be refused.
  EXPECT_THROW(ini.WriteString("settings", std::string("k\0x", 3), "1"), EIniFileException);
  // Each refused write must leave the file byte for byte as it was.
  EXPECT_EQ(FileText(ini.FileName()), before);

  // Values may hold "=", "[" and non-ASCII text.
  ini.WriteString("settings", "SnapOutPutDir", "/home/a/视频转换/[x]=y");
  // The line is split at its first "=", so the later one stays in the value.
  EXPECT_EQ(ini.ReadString("settings", "SnapOutPutDir", ""), "/home/a/视频转换/[x]=y");
}

TEST(IniFile, UpdateIsAllOrNothing) {
  TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  ini.WriteInteger("settings", "OutPutFormat", 1);
  // The callback changes the document before it throws. Update must pass the exception on without
  // storing the document, so the file still holds 1.
  EXPECT_THROW(ini.Update([](TIniDocument &doc) {
    doc.WriteInteger("settings", "OutPutFormat", 2);
    throw std::runtime_error("stop");
    // Never reached; it gives the lambda its bool return type.
    return true;
  }),
               std::runtime_error);
  EXPECT_EQ(ini.ReadInteger("settings", "OutPutFormat", 0), 1);
}

TEST(IniFile, WriteThatCannotReachTheDiskIsReportedAndLeavesNoLitter) {
  TTempDir dir;
  WriteText(dir.File("blocker"), "a file where a folder should be");
  // A plain file stands where the folder would have to be, so the folder cannot be made whatever
  // rights the test runs with.
  TIniFile ini(dir.File("blocker") + "/settings.ini");
  try {
    ini.WriteInteger("settings", "OutPutFormat", 1);
    FAIL() << "write into a missing folder succeeded";
  } catch (const EIniFileException &e) {
    EXPECT_NE(std::string(e.what()).find("blocker/settings.ini"), std::string::npos) << e.what();
  }
  // Reading the same impossible path is no error: it acts as a missing file and gives the
  // fallback.
  EXPECT_EQ(ini.ReadInteger("settings", "OutPutFormat", 7), 7);
  // The one entry is the blocker itself.
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no temporary file left behind
}

TEST(IniFile, ReplacingKeepsPermissionsAndFollowsASymbolicLink) {
  TTempDir dir;
  const std::string real = dir.File("real.ini");
  WriteText(real, "[settings]\nOutPutFormat=1\n");
  std::filesystem::permissions(real, std::filesystem::perms(0600));
  std::filesystem::create_symlink(real, dir.File("link.ini"));

  TIniFile(dir.File("link.ini")).WriteInteger("settings", "OutPutFormat", 5);
  // Replacing the link itself by a new file would leave real.ini at its old value and break the
  // link.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
  EXPECT_EQ(TIniFile(real).ReadInteger("settings", "OutPutFormat", 0), 5);
  // The owner-only rights must carry over to the replaced file, or the settings would become
  // readable to others.
  EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir.File(".real.ini.lock"))) << "one lock for every path to the file";
}

// Every rewrite holds one generation number in all keys of a large section; a reader that ever saw
// a torn or half-written file would find a short section or mixed generations.
TEST(IniFile, ConcurrentReaderNeverSeesATornFile) {
  TTempDir dir;
  const std::string path = dir.File("settings.ini");
  constexpr int kKeys = 400;
  constexpr int kRewrites = 300;
  auto writeGeneration = [&](TIniFile &ini, int generation) {
    // All keys change within one Update and so reach the disk as one replacement; a write for each
    // key would itself show mixed generations to the reader.
    ini.Update([&](TIniDocument &doc) {
      for (int k = 0; k < kKeys; ++k)
        doc.WriteString("formatInfo0", Format("key%d", k), Format("%d-padding-to-make-the-file-larger", generation));
      return true;
    });
  };
  TIniFile writerIni(path);
  // Written before the thread starts, so that even the first read finds a complete section.
  writeGeneration(writerIni, 0);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    TIniFile ini(path);
    for (int generation = 1; generation <= kRewrites; ++generation) writeGeneration(ini, generation);
    done = true;
  });

  int reads = 0;
  int torn = 0;
  int lastGeneration = 0;
  bool wentBack = false;
  TIniFile reader(path);
  // The second condition forces at least one read if the writer finishes before the loop begins.
  while (!done || reads == 0) {
    // All checks of a round use this one loaded document. Separate reads could each see a
    // different generation and report a tear that never happened.
    const TIniDocument doc = reader.Load();
    const std::vector<std::string> keys = doc.Keys("formatInfo0");
    const std::string first = doc.ReadString("formatInfo0", "key0", "");
    // The count finds a file cut short; the loop then compares each value with key0 to find mixed
    // generations.
    bool consistent = static_cast<int>(keys.size()) == kKeys;
    for (int k = 0; consistent && k < kKeys; ++k)
      consistent = doc.ReadString("formatInfo0", Format("key%d", k), "?") == first;
    if (!consistent) ++torn;
    // atoi stops at the dash, so "17-padding..." gives 17.
    const int generation = std::atoi(first.c_str());
    // The reader may skip generations or see one twice, but an older one after a newer one means
    // that a replaced file came back.
    wentBack = wentBack || generation < lastGeneration;
    lastGeneration = generation;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_FALSE(wentBack);
  // After the join the last rewrite is complete, so even the last key must hold generation 300.
  EXPECT_EQ(reader.ReadString("formatInfo0", Format("key%d", kKeys - 1), ""),
            Format("%d-padding-to-make-the-file-larger", kRewrites));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(IniFile, WritersInThreadsLoseNoChange) {
  TTempDir dir;
  const std::string path = dir.File("settings.ini");
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      TIniFile ini(path);
      // Every write rewrites the whole file. Without exclusion from load to replacement, two
      // threads could start from the same text and the later one would drop the other's key.
      for (int i = 0; i < kWrites; ++i) ini.WriteInteger(Format("thread%d", t), Format("k%d", i), i);
    });
  for (auto &thread : threads) thread.join();
  TIniFile ini(path);
  // Each thread wrote 25 different keys into its own section, so a smaller count means a lost
  // write.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ini.Keys(Format("thread%d", t)).size(), static_cast<size_t>(kWrites));
}

TEST(IniFile, WritersInSeveralProcessesLoseNoChange) {
  // The window and marvoconv, or two marvoconv runs, write one settings file.
  TTempDir dir;
  const std::string path = dir.File("shared.ini");
  constexpr int kProcesses = 4;
  constexpr int kWrites = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Made after the fork, so each child opens the file for itself and a lock held only within
      // one process could not protect the writes.
      TIniFile ini(path);
      for (int i = 0; i < kWrites; ++i) ini.WriteInteger(Format("process%d", p), Format("k%d", i), i);
      // Ends the child without running destructors or exit handlers, so it neither cleans up its
      // copy of the parent's folder object nor goes on to fork children of its own.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that crashed or stopped early fails here, which tells it apart from a child whose
    // finished writes were lost.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TIniFile ini(path);
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(ini.Keys(Format("process%d", p)).size(), static_cast<size_t>(kWrites)) << p;
}
