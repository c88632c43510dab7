#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/PartialFile.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::FileText;
using marvo::test::TTempDir;

TEST(PartialFile, TheNextNameFollowsTheOutputNamingRule) {
  const struct {
    const char *Path;
    const char *Next;
  } cases[] = {
      {"/out/clip_(new).mp4", "/out/clip_(new_1).mp4"},
      {"/out/clip_(new_1).mp4", "/out/clip_(new_2).mp4"},
      {"/out/clip_(new_19).mp4", "/out/clip_(new_20).mp4"},
      {"/out/clip.mp4", "/out/clip_(new).mp4"},
      {"/out/a.b/clip", "/out/a.b/clip_(new)"},
      {"/out/clip_(new_x).mp4", "/out/clip_(new_x)_(new).mp4"},
      {"/out/clip_(new)_ipod.mp4", "/out/clip_(new_1)_ipod.mp4"},
      {"/out/clip_(new_7).tar.gz", "/out/clip_(new_8).tar.gz"},
      {"/out/a_(new)/clip.mp4", "/out/a_(new)/clip_(new).mp4"},
  };
  for (const auto &c : cases) EXPECT_EQ(FollowingOutputName(c.Path), c.Next) << c.Path;
}

// A file that took the final name while the output was being written is someone's work: it stays,
// and the output takes the next free name (past one that is there or claimed by another run too).
TEST(PartialFile, ACommitNeverReplacesAFileThatAppearedMeanwhile) {
  TTempDir dir;
  const std::string planned = dir.File("clip_(new).mp4");
  TPartialFile partial;
  partial.SetKeepExisting(true);
  std::string error;
  ASSERT_TRUE(partial.Create(planned, error)) << error;
  std::ofstream(partial.Path()) << "converted";
  std::ofstream(planned) << "written by hand";
  std::ofstream(dir.File("clip_(new_1).mp4")) << "older output";
  std::ofstream(dir.File(".clip_(new_2).mp4.claim")) << "another run";
  ASSERT_TRUE(partial.Commit(error)) << error;
  EXPECT_EQ(partial.FinalPath(), dir.File("clip_(new_3).mp4"));
  EXPECT_EQ(FileText(planned), "written by hand");
  EXPECT_EQ(FileText(dir.File("clip_(new_1).mp4")), "older output");
  EXPECT_FALSE(std::filesystem::exists(dir.File("clip_(new_2).mp4")));
  EXPECT_EQ(FileText(dir.File("clip_(new_3).mp4")), "converted");
  EXPECT_EQ(TakeCommittedName(planned), dir.File("clip_(new_3).mp4"));
  EXPECT_EQ(TakeCommittedName(planned), planned);  // told once

  // Where the name is free the file takes it, and nothing is remembered.
  const std::string other = dir.File("other_(new).mp4");
  ASSERT_TRUE(partial.Create(other, error)) << error;
  ASSERT_TRUE(partial.Commit(error)) << error;
  EXPECT_EQ(partial.FinalPath(), other);
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(TakeCommittedName(other), other);
}

// A caller that names the output itself gets it there, as a command-line transcoder writes over
// the file it was told to write.
TEST(PartialFile, WithoutKeepingACommitReplacesTheFileOfItsName) {
  TTempDir dir;
  const std::string path = dir.File("out.wav");
  std::ofstream(path) << "older";
  TPartialFile partial;
  std::string error;
  ASSERT_TRUE(partial.Create(path, error)) << error;
  std::ofstream(partial.Path()) << "newer";
  ASSERT_TRUE(partial.Commit(error)) << error;
  EXPECT_EQ(partial.FinalPath(), path);
  EXPECT_EQ(FileText(path), "newer");
  EXPECT_EQ(TakeCommittedName(path), path);
}
