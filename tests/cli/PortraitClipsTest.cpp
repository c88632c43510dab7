// Portrait clips as phones store them: landscape pictures and a display matrix that turns them.
// Whatever makes the output (a profile of each family, a raw job), it shows what a player shows for
// the source: the picture upright, the marker in the corner the player shows it in, the displayed
// shape kept. A copy keeps the matrix; the engine option noautorotate keeps the stored pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "MarvoConvRunner.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

constexpr int StoredWidth = 320;
constexpr int StoredHeight = 180;

enum TCorner { TopLeft, TopRight, BottomLeft, BottomRight, NoMarker };

const char *CornerName(TCorner corner) {
  static const char *const names[] = {"top left", "top right", "bottom left", "bottom right", "no marker"};
  return names[corner];
}

struct TRotated {
  int Tag;            // the ffmpeg tool's "rotate" tag of the copy
  TCorner Displayed;  // where players (and the ffmpeg tool) show the marker
  bool Portrait;
};

// The clips of PortraitClip; the tag 270 is what phones write for portrait video.
const TRotated Rotations[] = {{90, BottomLeft, true}, {180, BottomRight, false}, {270, TopRight, true}};

// The picture of an output as the pixels are stored (no player's turn), one byte of grey a pixel.
std::vector<unsigned char> StoredPicture(const std::string &path, int &width, int &height) {
  const TProbeResult probe = Probe(path);
  const auto *video = probe.Stream("video");
  width = height = 0;
  if (!video) return {};
  width = std::stoi(video->at("width"));
  height = std::stoi(video->at("height"));
  std::string bytes;
  RunCommand("ffmpeg -nostdin -v error -noautorotate -ss 0.5 -i " + ShellQuote(path) +
                 " -frames:v 1 -f rawvideo -pix_fmt gray -",
             &bytes);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// What the picture shows: where the grey picture lies between the black bars, the shape of that
// area on screen, and the corner of it that holds the white marker.
struct TSeen {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the picture area, right and bottom exclusive
  TCorner Marker = NoMarker;
};

TSeen Look(const std::vector<unsigned char> &grey, int width, int height) {
  TSeen seen{width, height, 0, 0, NoMarker};
  long markerX = 0, markerY = 0, markerCount = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int value = grey[static_cast<size_t>(y) * width + x];
      if (value > 60) {
        seen.Left = std::min(seen.Left, x);
        seen.Top = std::min(seen.Top, y);
        seen.Right = std::max(seen.Right, x + 1);
        seen.Bottom = std::max(seen.Bottom, y + 1);
      }
      if (value > 200) {
        markerX += x;
        markerY += y;
        ++markerCount;
      }
    }
  if (markerCount > 0) {
    const bool right = markerX / markerCount > (seen.Left + seen.Right) / 2;
    const bool bottom = markerY / markerCount > (seen.Top + seen.Bottom) / 2;
    seen.Marker = bottom ? (right ? BottomRight : BottomLeft) : (right ? TopRight : TopLeft);
  }
  return seen;
}

double SampleAspect(const std::map<std::string, std::string> &video) {
  const auto it = video.find("sample_aspect_ratio");
  if (it == video.end() || it->second == "N/A" || it->second == "0:1") return 1.0;
  const size_t colon = it->second.find(':');
  return StrToFloat(it->second.substr(0, colon)) / StrToFloat(it->second.substr(colon + 1));
}

struct TJob {
  const char *Name;
  const char *Arguments;
  const char *Extension;
};

// One profile of each family (H.264 iPod, DivX AVI, PSP, H.263 3GP, MOV, MPEG-1) and a raw job.
const TJob Jobs[] = {
    {"ipod-h264", "-p 1", "mp4"},
    {"divx-avi", "-p 18", "avi"},
    {"psp", "-p 27", "mp4"},
    {"h263-3gp", "-p 32", "3gp"},
    {"mov", "-p 36", "mov"},
    {"mpeg1", "-p 37", "mpg"},
    {"raw", "-p raw --ext mkv --engine vcodec=mpeg4 --engine acodec=aac", "mkv"},
};

class PortraitClipsTest : public ::testing::Test {
 protected:
  // Converts the three rotated clips in one run; the outputs by rotation.
  std::vector<std::string> Convert(const std::string &arguments, const std::string &extension) {
    TTempDir &out = FOutputs.emplace_back();
    std::string files;
    for (const TRotated &rotated : Rotations) files += " " + ShellQuote(PortraitClip(rotated.Tag));
    const TConvResult r = FConv.Run(arguments + " -o " + ShellQuote(out.Path()) + files);
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> outputs;
    for (const TRotated &rotated : Rotations)
      outputs.push_back(out.File("portrait_rotate" + std::to_string(rotated.Tag) + "_(new)." + extension));
    return outputs;
  }

  TMarvoConv FConv;
  std::list<TTempDir> FOutputs;
};

TEST_F(PortraitClipsTest, EveryJobShowsThePictureAsPlayersDo) {
  for (const TJob &job : Jobs) {
    const std::vector<std::string> outputs = Convert(job.Arguments, job.Extension);
    for (size_t i = 0; i < outputs.size(); ++i) {
      const TRotated &rotated = Rotations[i];
      SCOPED_TRACE(std::string(job.Name) + ", rotate " + std::to_string(rotated.Tag));
      const TProbeResult probe = Probe(outputs[i]);
      ASSERT_TRUE(probe.Ok && probe.Stream("video"));
      // Turned already: a matrix would make players turn it once more.
      EXPECT_EQ(probe.Stream("video")->count("side_data_list.side_data.0.rotation"), 0u);
      int width = 0, height = 0;
      const std::vector<unsigned char> picture = StoredPicture(outputs[i], width, height);
      ASSERT_EQ(picture.size(), static_cast<size_t>(width) * height);
      const TSeen seen = Look(picture, width, height);
      EXPECT_EQ(seen.Marker, rotated.Displayed) << CornerName(seen.Marker);
      // The shape on screen of the area that shows the picture is the source's displayed shape.
      const double shown = (seen.Right - seen.Left) * SampleAspect(*probe.Stream("video")) / (seen.Bottom - seen.Top);
      const double wanted = rotated.Portrait ? static_cast<double>(StoredHeight) / StoredWidth
                                             : static_cast<double>(StoredWidth) / StoredHeight;
      EXPECT_NEAR(shown / wanted, 1.0, 0.08) << (seen.Right - seen.Left) << "x" << (seen.Bottom - seen.Top);
      if (std::string(job.Name) == "raw") {
        // Without a profile the output takes the displayed size itself.
        EXPECT_EQ(width, rotated.Portrait ? StoredHeight : StoredWidth);
        EXPECT_EQ(height, rotated.Portrait ? StoredWidth : StoredHeight);
      }
    }
  }
}

TEST_F(PortraitClipsTest, ACopyKeepsTheMatrixAndNoautorotateKeepsTheStoredPictures) {
  const std::vector<std::string> copies = Convert("-p raw --ext mp4 --engine vcodec=copy --engine acodec=copy", "mp4");
  const std::vector<std::string> stored =
      Convert("-p raw --ext mp4 --engine vcodec=mpeg4 --engine acodec=aac --engine noautorotate=1", "mp4");
  for (size_t i = 0; i < copies.size(); ++i) {
    const TRotated &rotated = Rotations[i];
    SCOPED_TRACE("rotate " + std::to_string(rotated.Tag));
    const TProbeResult source = Probe(PortraitClip(rotated.Tag));
    ASSERT_TRUE(source.Ok && source.Stream("video"));
    const std::string rotation = source.Stream("video")->at("side_data_list.side_data.0.rotation");
    for (const std::string &output : {copies[i], stored[i]}) {
      const TProbeResult probe = Probe(output);
      ASSERT_TRUE(probe.Ok && probe.Stream("video")) << output;
      const auto &video = *probe.Stream("video");
      ASSERT_EQ(video.count("side_data_list.side_data.0.rotation"), 1u) << output;
      EXPECT_EQ(video.at("side_data_list.side_data.0.rotation"), rotation) << output;
      // The pictures as stored, the marker where the source stores it.
      EXPECT_EQ(std::stoi(video.at("width")), StoredWidth);
      EXPECT_EQ(std::stoi(video.at("height")), StoredHeight);
      int width = 0, height = 0;
      const std::vector<unsigned char> picture = StoredPicture(output, width, height);
      ASSERT_EQ(picture.size(), static_cast<size_t>(width) * height);
      EXPECT_EQ(Look(picture, width, height).Marker, TopLeft);
    }
  }
}

// A crop of the right half takes the displayed picture's right half: the marker goes with it when
// players show it on the right.
TEST_F(PortraitClipsTest, TheCropRefersToTheDisplayedPicture) {
  const std::vector<std::string> outputs =
      Convert("-p raw --ext mkv --engine vcodec=mpeg4 --engine acodec=aac --crop 0,0,0,90", "mkv");
  for (size_t i = 0; i < outputs.size(); ++i) {
    const TRotated &rotated = Rotations[i];
    if (!rotated.Portrait) continue;
    SCOPED_TRACE("rotate " + std::to_string(rotated.Tag));
    int width = 0, height = 0;
    const std::vector<unsigned char> picture = StoredPicture(outputs[i], width, height);
    ASSERT_EQ(picture.size(), static_cast<size_t>(width) * height);
    EXPECT_EQ(width, StoredHeight - 90);
    EXPECT_EQ(height, StoredWidth);
    const TCorner marker = Look(picture, width, height).Marker;
    EXPECT_EQ(marker, rotated.Displayed == TopRight ? NoMarker : BottomLeft) << CornerName(marker);
  }
}

}  // namespace
