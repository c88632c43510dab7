/*
 * Carries the fields of a task record over to the engine, through its setters, its option
 * dispatcher or directly into its members. Many numbers count only when positive and many texts
 * only when non-empty, so such a field left at its default keeps the engine's setting; switches,
 * languages, sync modes and the pad colour are handed over regardless. Milliseconds become
 * microseconds on the way, and two helpers at the end convert dates and colours.
 */
#include "engine/TaskOptions.h"

#include <cmath>
#include <ctime>

#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 counted in days since 1899-12-30
constexpr int32_t SystemColorFlag = static_cast<int32_t>(0xFF000000u);

// The record's texts were fixed-size C strings once; what follows a zero byte never counted.
std::string TextUpToZero(const std::string &text) {
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  return text.substr(0, text.find('\0'));
}

std::string FlagText(bool on) {
  return on ? "1" : "0";
}

class TFieldApplier {
 public:
  explicit TFieldApplier(TCustomFFmpeg &engine) : FEngine(engine) {}
  void Option(const char *name, const std::string &value) { FEngine.DispatchOption(name, value); }
  void Option(const char *name, int value) { FEngine.DispatchOption(name, std::to_string(value)); }
  void Generic(const char *name, int value) { FEngine.SetGenericOption(name, std::to_string(value)); }
  // Appends without looking for an existing key, so applying a record twice lists its texts twice.
  void Metadata(const char *key, const std::string &value) {
    if (!value.empty()) FEngine.Metadata.push_back({key, value});
  }

 private:
  TCustomFFmpeg &FEngine;
};

}  // namespace

void ApplyInputOptionFields(TCustomFFmpeg &engine, const TInputOptions &options) {
  if (!options.FileFormat.empty()) engine.SetInputFormat(options.FileFormat);
  // Widened before multiplying: in a 32-bit int anything over 2147483 ms, about 36 minutes, would
  // overflow.
  if (options.StartTime > 0) engine.StartTime = static_cast<int64_t>(options.StartTime) * 1000;
  if (options.ProgramID >= 0) engine.ProgramID = options.ProgramID;
}

void ApplyOutputTarget(TCustomFFmpeg &engine, const TOutputOptions &options) {
  static const char *const targets[] = {"vcd", "svcd", "dvd"};
  // This check keeps the index below within the table. Target 3 with TargetNorm 0 and DefaultNorm
  // 1 gives "dvd", "auto" and the fallback "pal".
  if (options.Target < 1 || options.Target > 3) return;
  const char *norm = options.TargetNorm == 1 ? "pal" : options.TargetNorm == 2 ? "ntsc" : "auto";
  const char *fallback = options.DefaultNorm == 1 ? "pal" : "ntsc";
  engine.ApplyTarget(targets[options.Target - 1], norm, fallback);
}

void ApplyOutputOptionFields(TCustomFFmpeg &engine, const TOutputOptions &o) {
  TFieldApplier apply(engine);
  if (!o.FileFormat.empty()) engine.SetOutputFormat(o.FileFormat);
  if (o.PacketSize > 0) apply.Generic("packetsize", o.PacketSize);
  if (o.MuxRate > 0) apply.Generic("muxrate", o.MuxRate);
  if (o.MuxDelay > 0) engine.MuxMaxDelay = o.MuxDelay;
  if (o.MuxPreload > 0) engine.MuxPreload = o.MuxPreload;

  if (!o.AudioCodec.empty()) engine.SetAudioCodecName(o.AudioCodec);
  // Passed on even when false, as "0", unlike the guarded fields around it.
  apply.Option("an", FlagText(o.DisableAudio));
  if (o.AudioVolume >= 0) apply.Option("vol", o.AudioVolume);
  if (!o.Loudnorm.empty()) apply.Option("loudnorm", o.Loudnorm);
  if (o.AudioChannels > 0) apply.Option("ac", o.AudioChannels);
  if (o.AudioSampleRate > 0) apply.Option("ar", o.AudioSampleRate);
  if (o.AudioBitrate > 0) apply.Generic("ab", o.AudioBitrate);
  if (o.AudioBitrateTolerance > 0) apply.Generic("abt", o.AudioBitrateTolerance);
  apply.Option("alang", o.AudioLanguage);
  apply.Option("async", o.AudioSync);
  if (!o.AudioTag.empty()) engine.SetAudioTag(o.AudioTag);

  if (!o.VideoCodec.empty()) engine.SetVideoCodecName(o.VideoCodec);
  apply.Option("vn", FlagText(o.DisableVideo));
  if (!o.FrameRate.empty()) engine.SetFrameRate(o.FrameRate);
  if (!o.FrameSize.empty()) engine.SetFrameSize(o.FrameSize);
  if (!o.FrameAspectRatio.empty()) engine.SetFrameAspectRatio(o.FrameAspectRatio);
  // The three arrays share one order of edges, so one index serves them all. 0 is a real value
  // here and is passed on; only negatives are skipped.
  const int crops[] = {o.CropTop, o.CropBottom, o.CropLeft, o.CropRight};
  const int pads[] = {o.PadTop, o.PadBottom, o.PadLeft, o.PadRight};
  const TEdge edges[] = {edTop, edBottom, edLeft, edRight};
  for (int i = 0; i < 4; ++i)
    if (crops[i] >= 0) engine.SetCrop(edges[i], crops[i]);
  for (int i = 0; i < 4; ++i)
    if (pads[i] >= 0) engine.SetPad(edges[i], pads[i]);
  engine.SetPadColor(ColorToRGB(o.PadColor));
  if (o.GopSize > 0) apply.Generic("gop", o.GopSize);
  if (o.VideoBitrate > 0) apply.Generic("vb", o.VideoBitrate);
  if (o.VideoMaxRate > 0) apply.Generic("maxrate", o.VideoMaxRate);
  if (o.VideoMinRate > 0) apply.Generic("minrate", o.VideoMinRate);
  if (o.VideoBitrateTolerance > 0) apply.Generic("bt", o.VideoBitrateTolerance);
  if (o.VideoBufferSize > 0) apply.Generic("bufsize", o.VideoBufferSize);
  // -1 means automatic here, so it is passed on rather than skipped as unset.
  apply.Option("vsync", o.VideoSync);
  if (!o.VideoTag.empty()) engine.SetVideoTag(o.VideoTag);
  if (!o.VideoFilters.empty()) apply.Option("vfilters", o.VideoFilters);

  apply.Option("sn", FlagText(o.DisableSubtitle));
  apply.Option("slang", o.SubtitleLanguage);

  engine.CopyTs = o.CopyTimestamps;
  if (o.StartTime > 0) engine.StartTime = static_cast<int64_t>(o.StartTime) * 1000;
  if (o.RecordingTime > 0) engine.SetRecordingTime(static_cast<int64_t>(o.RecordingTime) * 1000);
  if (o.Timestamp == 0)
    engine.RecTimestamp = static_cast<int64_t>(std::time(nullptr));
  else if (o.Timestamp > 0)
    engine.RecTimestamp = LocalDateTimeToUnixSeconds(o.Timestamp);

  // The guard is needed: -1 would become the non-empty text "-1", which Metadata would accept.
  if (o.Year > 0) apply.Metadata("year", std::to_string(o.Year));
  if (o.Track > 0) apply.Metadata("track", std::to_string(o.Track));
  apply.Metadata("title", TextUpToZero(o.Title));
  apply.Metadata("author", TextUpToZero(o.Author));
  apply.Metadata("copyright", TextUpToZero(o.RightsInfo));
  apply.Metadata("comment", TextUpToZero(o.Comment));
  apply.Metadata("album", TextUpToZero(o.Album));
  apply.Metadata("genre", TextUpToZero(o.Genre));
}

int64_t LocalDateTimeToUnixSeconds(double localDateTime) {
  // The wall-clock reading as if it were UTC, then the local zone's offset valid on that date (not
  // today's): a summer date converted in winter must not move by the daylight-saving hour.
  const int64_t wallSeconds = std::llround((localDateTime - UnixEpochDays) * 86400.0);
  const std::time_t wall = static_cast<std::time_t>(wallSeconds);
  std::tm fields{};
  if (gmtime_r(&wall, &fields)) {
    // A negative flag makes mktime work out for itself whether daylight saving held on that date.
    fields.tm_isdst = -1;
    // The fields hold the wall reading, and mktime takes them as local time: 25569.5 gives 43200
    // wall seconds, and in a zone one hour ahead of UTC the result is 39600.
    const std::time_t utc = std::mktime(&fields);
    // mktime also reports failure as -1, so the last second before 1970 takes the fallback too.
    if (utc != static_cast<std::time_t>(-1)) return static_cast<int64_t>(utc);
  }
  // Outside what the C library can represent: today's offset is the best there is.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is positive east of UTC, hence the subtraction.
  return wallSeconds - local.tm_gmtoff;
}

int32_t ColorToRGB(int32_t color) {
  // All eight top bits must be set: 0xFF000005 gives 0, while 0x010000FF merely loses its top byte
  // and becomes 0x0000FF, red.
  if ((color & SystemColorFlag) == SystemColorFlag) return 0;
  return color & 0x00FFFFFF;
}

}  // namespace marvo
