#include "app/KindOptions.h"

#include <algorithm>
#include <cmath>

#include "app/IniFile.h"
#include "app/Interlacing.h"
#include "app/LevelLimits.h"
#include "app/ProfileCatalogue.h"
#include "app/SourceFrame.h"
#include "app/ToneMapping.h"
#include "app/X265Params.h"
#include "common/Convert.h"
#include "common/Format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace marvo {

namespace {

constexpr char AsSource[] = "as source";

int EvenAtLeastTwo(double size) {
  return std::max(2, 2 * static_cast<int>(std::lround(size / 2)));
}

void AddLine(std::string &lines, const std::string &line) {
  if (line.empty()) return;
  if (!lines.empty()) lines += "\n";
  lines += line;
}

// The stored quality value, checked against the encoder's scale.
int QualityValue(const TIniDocument &settings, const std::string &section, const TRateControl &control, int profile) {
  const std::string text = settings.ReadString(section, ParaKey(control.List), "");
  const int value = StrToInt(Trim(text));
  const int low = std::min(control.Best, control.Worst);
  const int high = std::max(control.Best, control.Worst);
  if (value < low || value > high)
    throw EConvertError(Format("%d is not a quality of the output profile \"%s\" (%d to %d)", value,
                               ProfileTitle(profile).c_str(), low, high));
  return value;
}

bool DeepPicture(const TSourcePicture &source) {
  const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.PixelFormat));
  return format && format->comp[0].depth > 8;
}

// The frame size: the source's own (as the encoder takes it), or capped by the chosen entry.
void ApplyFrameSize(const std::string &size, const TSourcePicture &source, TOutputOptions &out) {
  // The crop of the row is taken off the source before anything else.
  const int cL = std::max(out.CropLeft, 0), cR = std::max(out.CropRight, 0);
  const int cT = std::max(out.CropTop, 0), cB = std::max(out.CropBottom, 0);
  if (source.Width <= 0 || source.Height <= 0) return;
  int capW = 0, capH = 0;
  const size_t x = size.find('x');
  if (size != AsSource && x != std::string::npos && x >= 1) {
    capW = StrToInt(size.substr(0, x));
    capH = StrToInt(size.substr(x + 1));
  }
  const int croppedW = source.Width - cL - cR;
  const int croppedH = source.Height - cT - cB;
  if (croppedW <= 0 || croppedH <= 0) return;  // the engine refuses such a crop in its own words
  // Shown (square-pixel) width of what is left after the crop.
  const double pixelAspect =
      source.DisplayAspect > 0 ? source.DisplayAspect * source.Height / static_cast<double>(source.Width) : 1.0;
  const int shownW =
      std::abs(pixelAspect - 1.0) < 0.01 ? croppedW : static_cast<int>(std::lround(croppedW * pixelAspect));
  if (capW <= 0 || capH <= 0) {
    KeepSourceFrame(out, source, FrameSizeWithin(source.Width, 2), FrameSizeWithin(source.Height, 2), false);
    return;
  }
  const auto [w, h] = CappedFrame(shownW, croppedH, capW, capH);
  // A picture within the cap keeps its own frame, pixels and all.
  if (h >= croppedH - 1) {
    KeepSourceFrame(out, source, FrameSizeWithin(source.Width, 2), FrameSizeWithin(source.Height, 2), false);
    return;
  }
  // The engine takes the crops off the frame size it is given.
  out.FrameSize = Format("%dx%d", w + cL + cR, h + cT + cB);
  out.FrameAspectRatio = Format("%d:%d", w, h);
}

// An HDR picture keeps its depth and signalling where the output can (H.265 from a deep source);
// the 8-bit outputs get it tone-mapped to SDR, unless its description is too incomplete to do so.
// The engine takes no filters beside a crop: a cropped HDR picture is converted as it is.
bool KeepsHdr(const std::string &encoder, const TSourceStream &picture) {
  return encoder == "libx265" && picture.DeepPicture && DynamicRangeOf(picture) != TDynamicRange::Standard;
}

std::string DynamicRangeLines(const std::string &encoder, const std::vector<TSourceStream> &streams, bool cropped,
                              std::vector<std::string> &notices) {
  const TSourceStream *picture = MainPicture(streams);
  if (!picture) return {};
  if (KeepsHdr(encoder, *picture)) return ColourLines(*picture);
  return SdrPictureLines(*picture, cropped, notices);
}

void BuildQuality(const TIniDocument &s, const TIniDocument &profiles, int profile, const TSourcePicture &source,
                  const std::vector<TSourceStream> &streams, TOutputOptions &out, std::vector<std::string> &notices) {
  const std::string section = ProfileSectionName(profile);
  const std::string encoder = Trim(s.ReadString(section, ParaKey(TProfileList::VideoEncoder), ""));
  if (encoder.empty())
    throw EConvertError(Format("The output profile \"%s\" has no video encoder chosen", ProfileTitle(profile).c_str()));
  out.VideoCodec = encoder;

  std::string lines;
  const TRateControl control = RateControlOf(profiles, profile);
  if (control.Quality) AddLine(lines, Format("crf=%d", QualityValue(s, section, control, profile)));
  AddLine(lines, ProfileOptionLines(profiles, profile));
  // H.265 is where a 10-bit source keeps its depth; the other encoders make 8-bit pictures that
  // every player shows.
  if (encoder == "libx265") AddLine(lines, DeepPicture(source) ? "pix_fmt=yuv420p10le" : "pix_fmt=yuv420p");
  AddLine(out.ExtOptions, lines);

  const std::string frameRate = s.ReadString(section, ParaKey(TProfileList::FrameRate), AsSource);
  if (frameRate != AsSource)
    out.FrameRate = frameRate;
  else
    out.VideoSync = 2;  // the source's timing, constant or variable: each picture once, at its time

  if (out.CropTop == -1) out.CropTop = 0;
  if (out.CropBottom == -1) out.CropBottom = 0;
  if (out.CropLeft == -1) out.CropLeft = 0;
  if (out.CropRight == -1) out.CropRight = 0;
  ApplyFrameSize(s.ReadString(section, ParaKey(TProfileList::VideoSize), AsSource), source, out);
  const bool cropped = out.CropTop > 0 || out.CropBottom > 0 || out.CropLeft > 0 || out.CropRight > 0;
  AddLine(out.ExtOptions, DynamicRangeLines(encoder, streams, cropped, notices));
  AddProfileLevelLimits(profiles, profile, encoder, source, streams, out);
  // The mastering display and light levels, which players need to fit an HDR picture to their
  // screen, share the encoder's one x265 parameter option with the profile's own.
  if (const TSourceStream *picture = MainPicture(streams); picture && KeepsHdr(encoder, *picture))
    AddX265Params(out.ExtOptions, picture->Hdr10Params);
  if (const TSourceStream *picture = MainPicture(streams)) AddLine(out.ExtOptions, DeinterlaceLine(*picture));

  ApplyProfileAudio(s, section, out, true);
  out.PadColor = 0;
}

void BuildAudio(const TIniDocument &s, const TIniDocument &profiles, int profile, TOutputOptions &out,
                TInputOptions &in) {
  const std::string section = ProfileSectionName(profile);
  const TRateControl control = RateControlOf(profiles, profile);
  ApplyProfileAudio(s, section, out, !control.Quality);
  std::string lines;
  // The encoder's own variable-rate scale (LAME's V levels).
  if (control.Quality) AddLine(lines, Format("aq=%d", QualityValue(s, section, control, profile)));
  AddLine(lines, ProfileOptionLines(profiles, profile));
  AddLine(out.ExtOptions, lines);
  in.ExtOptions = "vn=1";
  out.DisableVideo = true;
}

}  // namespace

std::pair<int, int> CappedFrame(int sw, int sh, int capW, int capH) {
  if (sw <= 0 || sh <= 0) return {0, 0};
  // The cap's long side bounds the picture's long side.
  if ((sh > sw) != (capH > capW)) std::swap(capW, capH);
  const double scale = std::min({1.0, static_cast<double>(capW) / sw, static_cast<double>(capH) / sh});
  return {EvenAtLeastTwo(sw * scale), EvenAtLeastTwo(sh * scale)};
}

void BuildKindOptions(TProfileKind kind, const TIniDocument &settings, const TIniDocument &profiles, int profile,
                      const TSourcePicture &source, const std::vector<TSourceStream> &streams, TOutputOptions &out,
                      TInputOptions &in, std::vector<std::string> &notices, const TSoundTrackChoice &sound) {
  switch (kind) {
    case TProfileKind::Quality:
      BuildQuality(settings, profiles, profile, source, streams, out, notices);
      break;
    case TProfileKind::Audio:
      BuildAudio(settings, profiles, profile, out, in);
      break;
    case TProfileKind::Remux:
      // Every stream as it is: no crop, no size, no rate.
      out.VideoCodec = "copy";
      out.AudioCodec = "copy";
      break;
    case TProfileKind::Device:
      return;
  }
  PlanStreams(kind, streams, out, in, notices, source.Chapters, sound);
}

}  // namespace marvo
