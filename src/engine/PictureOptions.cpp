/*
 * Turns the picture options, given as text or numbers, into the fields of TCustomFFmpeg that
 * describe the output picture. A setter that throws FFmpegException does so before it stores
 * anything, so a refused value leaves the earlier setting in place. The order of calls matters for
 * geometry: SetCrop checks against the current frame size and reduces it, while SetFrameSize
 * replaces that size outright. Cropping also recomputes the display aspect, until
 * SetFrameAspectRatio sets one explicitly.
 */
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// The value of `edge` is the index, so the names must stand in the order of TEdge.
const char *EdgeName(TEdge edge) {
  static const char *const names[] = {"Top", "Bottom", "Left", "Right"};
  return names[edge];
}

}  // namespace

// Takes WxH or one of the library's size names, such as hd720. Crops that are already set stay as
// they are.
void TCustomFFmpeg::SetFrameSize(const std::string &text) {
  int width = 0;
  int height = 0;
  if (av_parse_video_size(&width, &height, text.c_str()) < 0) throw FFmpegException("Incorrect frame size");
  if (width % 2 != 0 || height % 2 != 0) throw FFmpegException("Frame size must be a multiple of 2");
  FrameWidth = width;
  FrameHeight = height;
}

// "16:9" gives about 1.778, and text without a colon is read as a plain number such as "1.85". An
// unreadable half counts as 0, which ends in the exception below, and a zero after the colon is
// never divided by.
void TCustomFFmpeg::SetFrameAspectRatio(const std::string &text) {
  double ratio = 0;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    const int x = StrToIntDef(text.substr(0, colon), 0);
    const int y = StrToIntDef(text.substr(colon + 1), 0);
    if (y > 0) ratio = static_cast<double>(x) / y;
  } else if (!TryStrToFloat(text, ratio)) {
    ratio = 0;
  }
  if (ratio == 0) throw FFmpegException("Incorrect aspect ratio specification.");
  FrameAspectRatio = static_cast<float>(ratio);
  // From now on a crop leaves the ratio alone.
  AspectFromInput = false;
}

// The limit is what earlier crops have left: at a height of 720, a top crop of 100 leaves 620, and
// a bottom crop must then stay below 620.
void TCustomFFmpeg::SetCrop(TEdge edge, int value) {
  // A crop of 0 takes nothing away, so it needs no picture to take it from (an audio-only source).
  if (value <= 0) return;
  if (value % 2 != 0) throw FFmpegException(Format("%s crop size must be a multiple of 2", EdgeName(edge)));
  const bool vertical = edge == edTop || edge == edBottom;
  if (vertical && value >= FrameHeight)
    throw FFmpegException(
        "Vertical crop dimensions are outside the range of the original image.\n"
        "Remember to crop first and scale second.");
  if (!vertical && value >= FrameWidth)
    throw FFmpegException(
        "Horizontal crop dimensions are outside the range of the original image.\n"
        "Remember to crop first and scale second.");
  switch (edge) {
    case edTop:
      CropTop = value;
      break;
    case edBottom:
      CropBottom = value;
      break;
    case edLeft:
      CropLeft = value;
      break;
    case edRight:
      CropRight = value;
      break;
  }
  if (vertical)
    FrameHeight -= value;
  else
    FrameWidth -= value;
  KeepPixelShapeOfCrop();
}

// Starts from the input's figures each time, so calls after several crops do not add up their
// rounding. A 1920x1080 input at 16:9 with 240 taken off both left and right keeps 1440 columns
// and gets 1.778 * 1440 / 1920 = 1.333.
void TCustomFFmpeg::KeepPixelShapeOfCrop() {
  if (!AspectFromInput || InputPictureAspect <= 0) return;
  const int width = InputPictureWidth - CropLeft - CropRight;
  const int height = InputPictureHeight - CropTop - CropBottom;
  // Also ends the work for an input size of 0, before it would be divided by.
  if (width <= 0 || height <= 0) return;
  // What is left shows as its share of the input's picture.
  FrameAspectRatio = static_cast<float>(static_cast<double>(InputPictureAspect) * width / InputPictureWidth *
                                        InputPictureHeight / height);
}

// Unlike a crop, 0 is stored, so it takes back an earlier pad. The frame size is not changed here.
void TCustomFFmpeg::SetPad(TEdge edge, int value) {
  if (value < 0) return;
  if (value % 2 != 0) throw FFmpegException(Format("%s pad size must be a multiple of 2", EdgeName(edge)));
  switch (edge) {
    case edTop:
      PadTop = value;
      break;
    case edBottom:
      PadBottom = value;
      break;
    case edLeft:
      PadLeft = value;
      break;
    case edRight:
      PadRight = value;
      break;
  }
}

void TCustomFFmpeg::SetPadColor(int color) {
  // Integer RGB -> YCbCr with the JPEG factors scaled by 1024; the shifts round toward minus infinity.
  const int r = color & 255;
  const int g = (color >> 8) & 255;
  const int b = (color >> 16) & 255;
  // Red is the lowest byte of `color`. White gives 262142 >> 10 = 255, so the sum stays within a
  // byte.
  PadColorY = (307 * r + 602 * g + 117 * b + 512) >> 10;
  // Adding 511 rather than 512 keeps the top in range: pure blue gives 131071 >> 10 = 127, hence
  // 255, where one more would give 256.
  PadColorU = ((-173 * r - 340 * g + 512 * b + 511) >> 10) + 128;
  PadColorV = ((512 * r - 429 * g - 84 * b + 511) >> 10) + 128;
}

void TCustomFFmpeg::SetFieldDeinterlace(const std::string &text) {
  const std::string mode = LowerCase(Trim(text));
  // "bwdif" and "yadif" deinterlace every picture with that filter; "auto" is "detect".
  if (mode == "all" || mode == "bwdif" || mode == "yadif")
    FieldDeinterlace = TFieldDeinterlace::All;
  else if (mode == "detect" || mode == "auto")
    FieldDeinterlace = TFieldDeinterlace::Detected;
  else if (mode == "0" || mode == "off")
    FieldDeinterlace = TFieldDeinterlace::Off;
  else
    throw FFmpegException(
        Format("Incorrect deinterlacing \"%s\" (all, detect, auto, bwdif, yadif or off)", text.c_str()));
  // Reached only with an accepted mode; all but "yadif" select bwdif, even when deinterlacing is
  // off.
  Deinterlacer = mode == "yadif" ? "yadif" : "bwdif";
}

// The rate stays a fraction, so 30000/1001 is kept exactly.
void TCustomFFmpeg::SetFrameRate(const std::string &text) {
  AVRational rate = {0, 0};
  if (av_parse_video_rate(&rate, text.c_str()) < 0) throw FFmpegException("Incorrect frame rate");
  FrameRate = rate;
}

void TCustomFFmpeg::SetQScale(float q) {
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(q > 0 && q <= 255)) throw FFmpegException("qscale must be > 0.0 and <= 255");
  VideoQScale = q;
}

// Reads 64 values separated by commas, stepping from comma to comma; the last needs none after it.
// The error names the zero-based index of the last value read: "1,2,3" fails at coeff 2.
void TCustomFFmpeg::SetMatrix(bool intra, const std::string &text) {
  TQuantMatrix matrix{};
  const char *p = text.c_str();
  for (int i = 0; i < 64; ++i) {
    matrix[static_cast<size_t>(i)] = static_cast<uint16_t>(std::strtol(p, nullptr, 10));
    if (i == 63) break;
    p = std::strchr(p, ',');
    if (!p) throw FFmpegException(Format("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    ++p;
  }
  (intra ? IntraMatrix : InterMatrix) = matrix;
}

void TCustomFFmpeg::SetPixelFormat(const std::string &name) {
  if (name != "list") {
    FramePixFmt = av_get_pix_fmt(name.c_str());
    return;
  }
  char line[256];
  // For -1 the library returns the heading of the table. Listing leaves FramePixFmt unchanged.
  for (int format = -1; format <= 49; ++format)
    Log(1, Trim(av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(format))));
}

}  // namespace marvo
