/*
 * Checks the bitmap, path and picture-fitting helpers against values worked out by hand. The tests
 * share no state: those that write files use their own temporary folder, and the one that changes
 * the environment puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "common/Bitmap.h"
#include "common/FitRect.h"
#include "common/Paths.h"
#include "support/TestSupport.h"

using namespace marvo;

TEST(Bitmap, ResizeToZeroIsEmpty) {
  TBitmap bmp(4, 3);
  EXPECT_FALSE(bmp.Empty());
  // Four pixels of 3 bytes make 12, already a multiple of four, so padding plays no part here.
  EXPECT_EQ(bmp.BytesPerLine(), 12);
  bmp.SetSize(0, 0);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.Width(), 0);
}

TEST(Bitmap, BmpFileIsReadableByFfmpegAndRoundTrips) {
  test::TTempDir dir;
  // An odd width makes the 4-byte row padding matter.
  TBitmap bmp(5, 3);
  bmp.Fill(10, 20, 30);
  bmp.SetPixel(0, 0, 255, 0, 0);  // top-left red
  bmp.SetPixel(4, 2, 0, 0, 255);  // bottom-right blue
  const std::string path = dir.File("x.bmp");
  bmp.SaveToFile(path);

  int w = 0, h = 0;
  // Decoding without LoadFromFile exposes a mistake that saving and loading might share, such as
  // swapped rows or colours.
  auto pixels = test::DecodeFrameBgr(path, 0, w, h);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  // The decoded rows carry no padding: 5 * 3 * 3 = 45 bytes. The fixed indexes below rely on this
  // size.
  ASSERT_EQ(pixels.size(), 5u * 3u * 3u);
  EXPECT_EQ(pixels[0], 0);                  // B
  EXPECT_EQ(pixels[2], 255);                // R of top-left
  // (2 * 5 + 4) * 3 = 42, the first byte of the last pixel.
  EXPECT_EQ(pixels[(2 * 5 + 4) * 3], 255);  // B of bottom-right
  EXPECT_EQ(pixels[3], 30);                 // B of a filled pixel

  TBitmap back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Width(), 5);
  ASSERT_EQ(back.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.Pixel(x, y), bmp.Pixel(x, y));
}

TEST(Bitmap, LoadRejectsOtherFiles) {
  test::TTempDir dir;
  std::ofstream(dir.File("junk.bmp")) << "not a bitmap";
  TBitmap bmp;
  EXPECT_THROW(bmp.LoadFromFile(dir.File("junk.bmp")), std::runtime_error);
  EXPECT_THROW(bmp.LoadFromFile(dir.File("missing.bmp")), std::runtime_error);
  // Saving does not create missing folders; it throws.
  EXPECT_THROW(TBitmap(2, 2).SaveToFile(dir.File("no/such/folder/x.bmp")), std::runtime_error);
}

TEST(Paths, FoldersAndNames) {
  test::TTempDir dir;
  const std::string deep = dir.File("a/b/c");
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  std::ofstream(dir.File("file")) << "x";
  // A regular file stands where a folder is needed, and the failure comes back as false.
  EXPECT_FALSE(ForceDirectories(dir.File("file/sub")));
  EXPECT_FALSE(ForceDirectories(""));

  EXPECT_EQ(ExtractFilePath("/x/y/z.mp4"), "/x/y/");
  EXPECT_EQ(ExtractFileName("/x/y/z.mp4"), "z.mp4");
  // The dot belongs to a folder, so the name has no extension.
  EXPECT_EQ(ExtractFileExt("/x/y.d/z"), "");
  EXPECT_EQ(ExtractFileExt("/x/y/z.tar.mp4"), ".mp4");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
}

TEST(Paths, ConfigFolderOverrideAndDefaults) {
  const char *old = std::getenv("MARVO_CONFIG_DIR");
  // Copied because setenv may invalidate the pointer from getenv. The pointer itself still tells
  // an unset variable from an empty one, so each is restored as it was.
  const std::string saved = old ? old : "";
  setenv("MARVO_CONFIG_DIR", "/some/where", 1);
  EXPECT_EQ(ConfigFolder(), "/some/where/");
  if (old)
    setenv("MARVO_CONFIG_DIR", saved.c_str(), 1);
  else
    unsetenv("MARVO_CONFIG_DIR");

  EXPECT_EQ(FallbackFolder(), std::string(std::getenv("HOME")) + "/videoconverter");
  EXPECT_EQ(ExecutableFolder().back(), '/');
}

TEST(FitRect, PicturesKeepTheirShapeInTheirArea) {
  struct TCase {
    int Width, Height, AreaWidth, AreaHeight;
    TFitRect Expected;
  };
  // Left, top, width, height. For 640x480 the full height 210 gives a width of 640 * 210 / 480 =
  // 280 and bars of (372 - 280) / 2 = 46. For 1920x800 the exact height is 155, but with bars
  // rounded to 28 the picture gets 210 - 2 * 28 = 154. A zero size expects the default rectangle.
  const TCase cases[] = {
      {640, 480, 372, 210, {46, 0, 280, 210}},   // narrower: bars left and right
      {1280, 720, 372, 210, {0, 0, 372, 210}},   // 16:9 into nearly 16:9
      {1920, 800, 372, 210, {0, 28, 372, 154}},  // wider: bars above and below; 27.5 goes to 28
      {0, 480, 372, 210, {}},
      {640, 480, 0, 210, {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height);
    EXPECT_EQ(FitRect(c.Width, c.Height, c.AreaWidth, c.AreaHeight), c.Expected);
  }
}
