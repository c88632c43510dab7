#include "app/LevelLimits.h"

#include <algorithm>
#include <cstdint>

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/X265Params.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo {

namespace {

struct TLevelRow {
  int Idc;
  int64_t MaxSamples;        // per picture: macroblocks (H.264) or luma samples (H.265)
  int64_t MaxSamplesPerSec;  // per second, in the same unit
  long MaxBitRate;           // kbit/s of the base profile (H.264 Baseline/Main, H.265 Main tier)
  long MaxBuffer;            // kbit
};

// H.264 Table A-1, from level 3.0 (every phone, browser and TV of the last fifteen years).
constexpr TLevelRow H264Levels[] = {
    {30, 1620, 40500, 10000, 10000},     {31, 3600, 108000, 14000, 14000},    {32, 5120, 216000, 20000, 20000},
    {40, 8192, 245760, 20000, 25000},    {41, 8192, 245760, 50000, 62500},    {42, 8704, 522240, 50000, 62500},
    {50, 22080, 589824, 135000, 135000}, {51, 36864, 983040, 240000, 240000}, {52, 36864, 2073600, 240000, 240000},
};

// H.265 Table A.8, Main tier.
constexpr TLevelRow HevcLevels[] = {
    {30, 552960, 16588800, 6000, 6000},         {31, 983040, 33177600, 10000, 10000},
    {40, 2228224, 66846720, 12000, 12000},      {41, 2228224, 133693440, 20000, 20000},
    {50, 8912896, 267386880, 25000, 25000},     {51, 8912896, 534773760, 40000, 40000},
    {52, 8912896, 1069547520, 60000, 60000},    {60, 35651584, 1069547520, 60000, 60000},
    {61, 35651584, 2139095040, 120000, 120000}, {62, 35651584, 4278190080, 240000, 240000},
};

template <size_t N>
TLevelLimit LowestLevel(const TLevelRow (&rows)[N], int64_t samples, double fps, double rateFactor) {
  const double perSecond = static_cast<double>(samples) * (fps > 0 ? fps : 30.0);
  for (const TLevelRow &row : rows)
    if (samples <= row.MaxSamples && perSecond <= static_cast<double>(row.MaxSamplesPerSec))
      return {.Idc = row.Idc,
              .MaxBitRate = static_cast<long>(row.MaxBitRate * 1000 * rateFactor),
              .MaxBuffer = static_cast<long>(row.MaxBuffer * 1000 * rateFactor)};
  return {};
}

}  // namespace

TLevelLimit H264LevelFor(int width, int height, double fps) {
  if (width <= 0 || height <= 0) return {};
  const int64_t macroblocks = static_cast<int64_t>((width + 15) / 16) * ((height + 15) / 16);
  // The High profile that x264 makes may use 1.25 times the base profile's rate and buffer.
  return LowestLevel(H264Levels, macroblocks, fps, 1.25);
}

TLevelLimit HevcLevelFor(int width, int height, double fps) {
  if (width <= 0 || height <= 0) return {};
  return LowestLevel(HevcLevels, static_cast<int64_t>(width) * height, fps, 1.0);
}

void AddLevelLimits(std::string &lines, const std::string &encoder, int width, int height, double fps) {
  if (encoder == "libx264") {
    const TLevelLimit level = H264LevelFor(width, height, fps);
    if (level.Idc == 0) return;
    lines += Format("%slevel=%d\nmaxrate=%ld\nbufsize=%ld", lines.empty() ? "" : "\n", level.Idc, level.MaxBitRate,
                    level.MaxBuffer);
  } else if (encoder == "libx265") {
    const TLevelLimit level = HevcLevelFor(width, height, fps);
    if (level.Idc == 0) return;
    // x265 takes the level only among its own parameters; the rates go there too (in kbit/s), so
    // that all of it is in one place.
    AddX265Params(lines, Format("level-idc=%d:vbv-maxrate=%ld:vbv-bufsize=%ld", level.Idc, level.MaxBitRate / 1000,
                                level.MaxBuffer / 1000));
  }
}

void AddProfileLevelLimits(const TIniDocument &profiles, int profile, const std::string &encoder,
                           const TSourcePicture &source, const std::vector<TSourceStream> &streams,
                           TOutputOptions &out) {
  if (LowerCase(Trim(profiles.ReadString(ProfileSectionName(profile), "Level", ""))) != "auto") return;
  int width = source.Width, height = source.Height;
  const size_t x = out.FrameSize.find('x');
  if (x != std::string::npos) {
    TryStrToInt(out.FrameSize.substr(0, x), width);
    TryStrToInt(out.FrameSize.substr(x + 1), height);
  }
  // The engine takes the crops off the frame.
  width -= std::max(out.CropLeft, 0) + std::max(out.CropRight, 0);
  height -= std::max(out.CropTop, 0) + std::max(out.CropBottom, 0);
  double fps = 0;
  if (const TSourceStream *picture = MainPicture(streams)) fps = picture->FrameRate;
  if (!out.FrameRate.empty()) {
    const size_t slash = out.FrameRate.find('/');
    double num = 0, den = 1;
    if (slash == std::string::npos ? TryStrToFloat(out.FrameRate, num)
                                   : TryStrToFloat(out.FrameRate.substr(0, slash), num) &&
                                         TryStrToFloat(out.FrameRate.substr(slash + 1), den) && den > 0)
      fps = num / den;
  }
  AddLevelLimits(out.ExtOptions, encoder, width, height, fps);
}

}  // namespace marvo
