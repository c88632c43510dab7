/*
 * Builds, through the shared fixture cache, a clip whose bars and scenes are fixed by numbers
 * alone. Five generated sources are cut to scene lengths, brought to one picture size, joined, and
 * only then padded to the full frame, so the same bars run through the whole film.
 */
#include "support/BarredClips.h"

#include "common/Format.h"
#include "support/TestSupport.h"

namespace marvo::test {

namespace {

// Truncates, then drops an odd last unit, so 45.0 gives 44. Sizes and offsets stay even because
// yuv420p stores colour for blocks of two by two pixels.
int Even(double value) {
  return static_cast<int>(value) / 2 * 2;
}

}  // namespace

std::string BarredClip(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight, double scene) {
  const int smallWidth = Even(pictureWidth / 2.0);
  const int smallHeight = Even(pictureHeight / 3.0);
  const std::string picture = Format("%dx%d:rate=25", pictureWidth, pictureHeight);
  const auto source = [](const std::string &what, double seconds) {
    return Format("-f lavfi -i %s:duration=%g ", what.c_str(), seconds);
  };
  const std::string inputs = source("testsrc2=size=" + picture, 2 * scene) +
                             source(Format("testsrc2=size=%dx%d:rate=25", smallWidth, smallHeight), scene) +
                             source("color=c=white:size=" + picture, scene) +
                             source("testsrc2=size=" + picture, scene) + source("testsrc2=size=" + picture, scene);
  const std::string graph = Format(
      "[0:v]format=yuv420p[a];"
      "[1:v]pad=%d:%d:%d:%d:black,format=yuv420p[dark];"
      "[2:v]format=yuv420p[white];"
      "[3:v]fade=t=out:st=0:d=%g,format=yuv420p[fade];"
      "[4:v]format=yuv420p[b];"
      "[a][dark][white][fade][b]concat=n=5:v=1:a=0,pad=%d:%d:%d:%d:black,format=yuv420p,setsar=1[v]",
      pictureWidth, pictureHeight, Even((pictureWidth - smallWidth) / 2.0), Even((pictureHeight - smallHeight) / 2.0),
      0.4 * scene, frameWidth, frameHeight, Even((frameWidth - pictureWidth) / 2.0),
      Even((frameHeight - pictureHeight) / 2.0));
  // The name leaves out the scene length, but Fixture hashes the recipe into the folder, so
  // different lengths do not collide.
  return Fixture(Format("barred_%dx%d_in_%dx%d.mkv", pictureWidth, pictureHeight, frameWidth, frameHeight),
                 inputs + "-filter_complex \"" + graph + "\" -map \"[v]\" -c:v libx264 -preset veryfast -g 5 -bf 2");
}

}  // namespace marvo::test
