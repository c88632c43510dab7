#include "app/TaskOptionsBuilder.h"
#include "app/UserProfiles.h"

#include <cmath>
#include <cstdint>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/DevicePictures.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/KindOptions.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileLists.h"
#include "app/SourceFrame.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "probe/AVProbe.h"

namespace marvo {

namespace {

constexpr char AsSource[] = "as source";

// Video encoders named by the settings that the engine gets as they are. Container names and the
// Windows Media names that the settings dialog may store are left to the output format's default.
constexpr const char *PlainVideoEncoders[] = {
    "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2", "huffyuv", "dvvideo", "rawvideo",
    "h263p",   "h263",       "rv10",       "rv20",    "ljpeg",     "mjpeg",     "svq1",    "zlib"};

// Containers whose profile Format names a muxer variant that the extension alone would not choose.
constexpr const char *HonouredFormats[] = {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv"};

// The frame sizes H.263 can encode; other sizes are snapped up to the next of them.
constexpr std::string_view H263Sizes = "704x576,352x288,176x144,160x120,128x96";

int Even(int x) {
  return 2 * (x / 2);
}

std::string Para(const TIniDocument &settings, const std::string &section, TProfileList list,
                 const std::string &fallback) {
  return settings.ReadString(section, ParaKey(list), fallback);
}

// kbit/s text to bit/s, refusing what an int cannot hold instead of wrapping to a wrong rate.
int KiloToUnits(const std::string &text) {
  const int64_t value = static_cast<int64_t>(StrToInt(text)) * 1000;
  // No encoder takes a negative rate; passed on, it would fail deep in the run or mean "default".
  if (value > INT32_MAX || value < 0)
    throw EConvertError(Format("'%s' is not a valid bit rate in kbit/s", text.c_str()));
  return static_cast<int>(value);
}

// Decimal kbit/s (a fraction allowed) to bit/s, truncated. The text is a decimal number, so a
// product that binary floating point leaves a hair below a whole number ("12.2" x 1000) is that
// whole number.
int DecimalKiloToUnits(const std::string &text) {
  const double scaled = StrToFloat(text) * 1000.0;
  const double nearest = std::round(scaled);
  const double value = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
  if (!(value >= 0 && value <= INT32_MAX))
    throw EConvertError(Format("'%s' is not a valid bit rate in kbit/s", text.c_str()));
  return static_cast<int>(value);
}

void ApplyAudioCodec(const TIniDocument &s, const std::string &section, TOutputOptions &out) {
  out.AudioCodec = Para(s, section, TProfileList::AudioEncoder, "libfaac");
}

void ApplyChannels(const TIniDocument &s, const std::string &section, TOutputOptions &out) {
  const std::string text = Para(s, section, TProfileList::Channel, "2");
  if (text != AsSource) out.AudioChannels = StrToInt(text);
}

void ApplySampleRate(const TIniDocument &s, const std::string &section, TOutputOptions &out) {
  const std::string text = Para(s, section, TProfileList::SampleRate, "44100");
  if (text != AsSource) out.AudioSampleRate = StrToInt(text);
}

void ApplyAudioBitrate(const TIniDocument &s, const std::string &section, TOutputOptions &out) {
  const std::string text = Para(s, section, TProfileList::AudioBitRate, "128");
  if (text == AsSource || Trim(text).empty()) return;
  const int value = DecimalKiloToUnits(text);
  if (value > 0) out.AudioBitrate = value;
}

// A section without the key (a profile never saved, or saved by an older dialog) keeps the
// source's volume; the engine's scale is 256 = unchanged, so reading the bare 3 would leave the
// output all but silent.
void ApplyVolume(const TIniDocument &s, const std::string &section, TOutputOptions &out) {
  const std::string text = Para(s, section, TProfileList::Volume, "256");
  if (text != "256") out.AudioVolume = StrToInt(text);
}

void SetFit(TOutputOptions &out, int width, int height, int aspectW, int aspectH) {
  out.FrameSize = Format("%dx%d", width, height);
  out.FrameAspectRatio = Format("%d:%d", aspectW, aspectH);
}

}  // namespace

TSourcePicture SourcePictureOf(const TAVProbe &probe) {
  const TVideoStreamInfo info = probe.GetVideoInfo(-1);
  const AVFormatContext *context = probe.FormatContext();
  return {info.Width,       info.Height,      info.BitRate,
          info.AspectRatio, info.PixelFormat, context ? static_cast<int>(context->nb_chapters) : 0};
}

std::string H264TuningLines(const std::string &bitExact, const std::string &level, const std::string &qscale,
                            const std::string &bufferSize, const std::string &maxBitrate, const std::string &coder) {
  // Every value is checked as a number, in the order the settings list them, even the ones that
  // produce no line.
  const int levelValue = StrToInt(level);
  const int qscaleValue = StrToInt(qscale);
  const int bufferValue = StrToInt(bufferSize);
  const int maxValue = StrToInt(maxBitrate);
  const int coderValue = StrToInt(coder);

  std::string lines;
  const auto add = [&lines](const std::string &line) {
    if (!lines.empty()) lines += "\n";
    lines += line;
  };
  if (LowerCase(bitExact) == "true") add("flags=+bitexact");
  // The codec context's level: libx264 takes it as level_idc (13 = level 1.3).
  if (levelValue > 0) add(Format("level=%d", levelValue));
  // The quantiser scale is not passed on: a fixed quantiser would replace the bit rate that the
  // user chose from the profile's list, and the device limits rely on that rate and the VBV below.
  (void)qscaleValue;
  if (bufferValue > 0) add(Format("bufsize=%d", KiloToUnits(bufferSize)));
  if (maxValue > 0) add(Format("maxrate=%d", KiloToUnits(maxBitrate)));
  // libx264's own option. The settings keep the old coder numbers, where only 1 (arithmetic)
  // means CABAC; every other number gave CAVLC, chosen for players that decode only Baseline. The
  // encoders of those days used no B-frames, 8x8 transforms or weighted P prediction unless asked;
  // today's libx264 does by default, which would make a High profile stream those players refuse.
  if (coderValue >= 0) {
    add(Format("coder=%d", coderValue == 1 ? 1 : 0));
    if (coderValue != 1) add("bf=0\n8x8dct=0\nweightp=0");
  }
  return lines;
}

void ApplyProfileAudio(const TIniDocument &settings, const std::string &section, TOutputOptions &out, bool bitRate) {
  ApplyAudioCodec(settings, section, out);
  ApplyChannels(settings, section, out);
  ApplySampleRate(settings, section, out);
  if (bitRate) ApplyAudioBitrate(settings, section, out);
  ApplyVolume(settings, section, out);
}

bool ContainerTakesDivxTag(const std::string &fileFormat, const std::string &fileName) {
  const AVOutputFormat *format =
      av_guess_format(fileFormat.empty() ? nullptr : fileFormat.c_str(), fileName.c_str(), nullptr);
  // The MP4 family and 3GP refuse the tag outright; MOV would store it, but QuickTime players know
  // MPEG-4 only by its standard tag there. AVI is where players look for "DIVX".
  return format && std::string_view(format->name) == "avi";
}

void FitLetterbox(TOutputOptions &out, int sw, int sh, int W, int H) {
  const int cT = out.CropTop, cB = out.CropBottom, cL = out.CropLeft, cR = out.CropRight;

  const auto fitHeight = [&](double r) {
    const int s = Even(static_cast<int>(std::trunc(sh / r)));
    const int pv = 2 * ((H - s) / 4);
    out.PadTop = pv;
    out.PadBottom = pv;
    const int e = Even(H - 2 * pv);
    SetFit(out, W + cL + cR, cT + e + cB, W, H);
  };
  const auto fitWidth = [&](double r) {
    const int s = Even(static_cast<int>(std::trunc(sw / r)));
    const int ph = 2 * ((W - s) / 4);
    out.PadLeft = ph;
    out.PadRight = ph;
    const int e = Even(W - 2 * ph);
    SetFit(out, cL + e + cR, H + cT + cB, W, H);
  };
  const auto byRatios = [&]() {
    // W or H of 0 gives infinite ratios; two infinities compare equal and the frame becomes 0x0.
    const double rw = static_cast<double>(sw) / W;
    const double rh = static_cast<double>(sh) / H;
    if (rw > rh)
      fitHeight(rw);
    else if (rw < rh)
      fitWidth(rh);
    else
      // The crop is taken off this frame by the engine, as in the fitted cases; without adding it
      // back a cropped picture would come out short of the target by the cropped rows.
      SetFit(out, W + cL + cR, H + cT + cB, W, H);
  };

  // Each case is tested in turn; a later one overwrites what an earlier one wrote.
  if (W <= sw && H >= sh) fitHeight(static_cast<double>(sw) / W);
  if (W >= sw && H <= sh) fitWidth(static_cast<double>(sh) / H);
  if (W >= sw && H >= sh) byRatios();
  if (W <= sw && H <= sh) byRatios();
  if (W == sw && H == sh) {
    SetFit(out, sw, sh, sw, sh);
    // The same frame size: the cropped rows and columns come back as bars.
    if (cL > 0) out.PadLeft = Even(out.PadLeft + cL);
    if (cR > 0) out.PadRight = Even(out.PadRight + cR);
    if (cT > 0) out.PadTop = Even(out.PadTop + cT);
    if (cB > 0) out.PadBottom = Even(out.PadBottom + cB);
    out.PadLeft = out.PadRight = 2 * ((out.PadLeft + out.PadRight) / 4);
    out.PadTop = out.PadBottom = 2 * ((out.PadTop + out.PadBottom) / 4);
  }
}

TTaskOptionsBuilder::TTaskOptionsBuilder(std::string settingsFile, std::string profileFile)
    : FSettingsFile(std::move(settingsFile)), FProfileFile(std::move(profileFile)) {}

TTaskOptionsBuilder::TTaskOptionsBuilder(const TGlobalObject &global)
    : TTaskOptionsBuilder(global.SettingsFile(), global.ProfileFile()) {}

void TTaskOptionsBuilder::BuildTaskOptions(const TlvFilesRecord &row, int profileIndex, TOutputOptions &out,
                                           TInputOptions &in, const TAVProbe &probe) const {
  Build(row, profileIndex, out, in, SourcePictureOf(probe), SourceStreamsOf(probe));
}

void TTaskOptionsBuilder::BuildTaskOptions(const TlvFilesRecord &row, int profileIndex, TOutputOptions &out,
                                           TInputOptions &in, const TSourcePicture &source) const {
  Build(row, profileIndex, out, in, source, {});
}

void TTaskOptionsBuilder::Build(const TlvFilesRecord &row, int profileIndex, TOutputOptions &out, TInputOptions &in,
                                const TSourcePicture &source, const std::vector<TSourceStream> &streams) const {
  FNotices.clear();
  const TIniDocument s = TIniFile(FSettingsFile).Load();
  const std::string section = ProfileSectionName(profileIndex);
  TSoundTrackChoice sound = ReadSoundTrackChoice(s, section);
  FSoundOverride.ApplyTo(sound);

  // Today's outputs have rules of their own; the device profiles never carry a Kind.
  if (profileIndex >= SeedProfileCount) {
    const TIniDocument profiles = LoadProfileDocument(FProfileFile, FSettingsFile);
    const TProfileKind kind = ProfileKindOf(profiles, profileIndex);
    if (kind != TProfileKind::Device) {
      BuildKindOptions(kind, s, profiles, profileIndex, source, streams, out, in, FNotices, sound);
      return;
    }
  }

  // 1. No video encoder: an audio-only output.
  const std::string videoEncoder = Para(s, section, TProfileList::VideoEncoder, "");
  if (Trim(videoEncoder).empty()) {
    ApplyAudioCodec(s, section, out);
    ApplyChannels(s, section, out);
    ApplySampleRate(s, section, out);
    ApplyAudioBitrate(s, section, out);
    ApplyVolume(s, section, out);
    in.ExtOptions = "vn=1";
    // The output's own no-video flag is applied after the input's options and would clear the
    // flag again, giving an audio file a video stream (a cover picture in MP3, H.264 in M4A).
    out.DisableVideo = true;
    PlanStreams(TProfileKind::Device, streams, out, in, FNotices, 0, sound);
    return;
  }

  const TIniDocument profiles = LoadProfileDocument(FProfileFile, FSettingsFile);

  // 6 (read first: the MPEG-4 tag below depends on the container).
  const std::string format = profiles.ReadString(section, "Format", "null");
  std::string fileFormat;
  for (const char *honoured : HonouredFormats)
    if (LowerCase(format) == honoured) fileFormat = format;

  // 2, 3. The video codec.
  if (videoEncoder == "mpeg4") {
    out.VideoCodec = "mpeg4";
    // Only containers that store a free four-character code accept "DIVX" for MPEG-4 (AVI); the
    // MP4 family, MOV and 3GP refuse to write a file with it.
    if (ContainerTakesDivxTag(fileFormat, out.FileName)) out.VideoTag = "DIVX";
  }
  for (const char *plain : PlainVideoEncoders)
    if (videoEncoder == plain) out.VideoCodec = plain;
  if (videoEncoder == "libx264") {
    out.VideoCodec = "libx264";
    out.GopSize = StrToInt(s.ReadString(section, "paraGop", "250"));
    const std::string tuning =
        H264TuningLines(s.ReadString(section, "paraBitExact", "True"), s.ReadString(section, "paraLevel", "13"),
                        s.ReadString(section, "paraQscale", "25"), s.ReadString(section, "paraBufferSize", "128"),
                        s.ReadString(section, "paraMaxBitrate", "1500"), s.ReadString(section, "paraCoder", "0"));
    if (!tuning.empty()) out.ExtOptions = out.ExtOptions.empty() ? tuning : out.ExtOptions + "\n" + tuning;
  }

  // 4. Video bit rate.
  const std::string videoBitRate = Para(s, section, TProfileList::VideoBitRate, "512");
  if (videoBitRate != AsSource)
    out.VideoBitrate = KiloToUnits(videoBitRate);
  else
    out.VideoBitrate = source.BitRate;

  // 5. Frame rate.
  const std::string frameRate = Para(s, section, TProfileList::FrameRate, "29.97");
  if (frameRate != AsSource) out.FrameRate = frameRate;

  out.FileFormat = fileFormat;

  // 7. Target frame size.
  int W = 0, H = 0;
  const std::string videoSize = Para(s, section, TProfileList::VideoSize, "null");
  if (videoSize != AsSource) {
    const size_t x = videoSize.find('x');
    if (x != std::string::npos && x >= 1) {
      W = StrToInt(videoSize.substr(0, x));
      H = StrToInt(videoSize.substr(x + 1));
    }
    if (LowerCase(out.VideoCodec) == "h263" && H263Sizes.find(videoSize) == std::string_view::npos) {
      if (W > 352) {
        W = 704;
        H = 576;
      } else if (W > 176) {
        W = 352;
        H = 288;
      }
    }
  } else if (source.Width > 0 && source.Height > 0) {
    // The source's size, as far as the encoder takes it.
    const int step = FrameSizeStep(out.VideoCodec);
    W = FrameSizeWithin(source.Width, step);
    H = FrameSizeWithin(source.Height, step);
  } else {
    W = source.Width;
    H = source.Height;
  }

  // 8. Crop: "not set" counts as none for the fitting arithmetic.
  if (out.CropTop == -1) out.CropTop = 0;
  if (out.CropBottom == -1) out.CropBottom = 0;
  if (out.CropLeft == -1) out.CropLeft = 0;
  if (out.CropRight == -1) out.CropRight = 0;

  // 9. Letterbox. A source without a picture has nothing to fit (its size is unknown); the
  // output then gets what the engine makes of it.
  const bool hasPicture = source.Width > 0 && source.Height > 0;
  const bool fitted = row.ZoomMode == "lbox" && hasPicture;
  const bool keepsSourceSize = videoSize == AsSource || !fitted;
  // A picture is fitted by the shape it is shown in; one that keeps the source's size keeps its
  // pixels too.
  if (fitted) {
    if (keepsSourceSize)
      FitLetterbox(out, W, H, W, H);
    else
      FitCroppedLetterbox(out, source, W, H);
  }
  if (keepsSourceSize && hasPicture)
    KeepSourceFrame(out, source, FrameSizeWithin(source.Width, FrameSizeStep(out.VideoCodec)),
                    FrameSizeWithin(source.Height, FrameSizeStep(out.VideoCodec)), fitted);

  // 10.
  ApplyAudioCodec(s, section, out);
  ApplyChannels(s, section, out);
  ApplyVolume(s, section, out);
  ApplySampleRate(s, section, out);
  ApplyAudioBitrate(s, section, out);
  out.PadColor = 0;
  ApplyDevicePicture(source, streams, out, FNotices);
  PlanStreams(TProfileKind::Device, streams, out, in, FNotices, 0, sound);
}

}  // namespace marvo
