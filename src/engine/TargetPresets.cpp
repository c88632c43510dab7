/*
 * Turns a target name such as "pal-dvd" into a full set of output settings. SetTarget splits off
 * the norm and passes both parts to ApplyTarget, which settles the norm first, because frame size,
 * rate and GOP length depend on it. Without a named norm it looks at the engine's frame rate, then
 * at the input streams, then at the fallback, so inputs must be open before the call to have a
 * say.
 */
#include <cmath>

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// nmPal is 0, so an undecided norm is -1 and the tests below compare with >= 0.
enum TNorm { nmPal, nmNtsc, nmFilm };

// Frame rate x 1000, rounded: 23976 and 29970 are the NTSC family, 25000 is PAL.
int NormOfRate(AVRational rate) {
  // Streams of unknown rate can carry 0/0, which must not reach the division.
  if (rate.num <= 0 || rate.den <= 0) return -1;
  // 30000/1001 rounds to 29970 and 24000/1001 to 23976, while a plain 30/1 gives 30000 and matches
  // no norm.
  const long milli = std::lround(rate.num * 1000.0 / rate.den);
  // A 23976 source counts as NTSC, not film; film is chosen only by name or as the fallback.
  if (milli == 23976 || milli == 29970) return nmNtsc;
  if (milli == 25000) return nmPal;
  return -1;
}

}  // namespace

void TCustomFFmpeg::SetTarget(const std::string &text) {
  const std::string trimmed = Trim(text);
  static const char *const prefixes[] = {"pal-", "ntsc-", "film-"};
  for (const char *prefix : prefixes) {
    const std::string start = prefix;
    if (trimmed.rfind(start, 0) == 0) {
      // "pal-dvd" becomes target "dvd" and norm "pal"; the second substr drops the dash.
      ApplyTarget(trimmed.substr(start.size()), start.substr(0, start.size() - 1), "ntsc");
      return;
    }
  }
  ApplyTarget(trimmed, "auto", "ntsc");
}

void TCustomFFmpeg::ApplyTarget(const std::string &target, const std::string &norm, const std::string &fallbackNorm) {
  int chosen;
  if (norm == "pal") {
    chosen = nmPal;
  } else if (norm == "ntsc") {
    chosen = nmNtsc;
  } else if (norm == "film") {
    chosen = nmFilm;
  } else {
    if (FrameRate.den == 0) throw FFmpegException("frame_rate is invalid.");
    chosen = NormOfRate(FrameRate);
    // Otherwise the first video stream of the inputs with a television rate decides.
    for (const TInputFile &file : InputFiles) {
      for (const TInputStream &input : file.Streams) {
        // Leaves only the inner loop, but each further file then breaks at its first stream, so
        // the first match stands.
        if (chosen >= 0) break;
        if (input.Stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // The average rate is preferred; r_frame_rate steps in when no average is known.
        const AVRational rate =
            input.Stream->avg_frame_rate.num > 0 ? input.Stream->avg_frame_rate : input.Stream->r_frame_rate;
        chosen = NormOfRate(rate);
      }
    }
    if (chosen < 0) chosen = fallbackNorm == "film" ? nmFilm : (fallbackNorm == "ntsc" ? nmNtsc : nmPal);
    if (Verbose > 0) Log(1, Format("Assuming %s for target.", chosen == nmPal ? "PAL" : "NTSC"));
  }

  // Film shares the NTSC picture sizes and GOP length and differs only in its rate of 24000/1001.
  const bool pal = chosen == nmPal;
  const char *rate = chosen == nmPal ? "25" : (chosen == nmNtsc ? "30000/1001" : "24000/1001");
  const char *aspectDefault = nullptr;

  if (target == "vcd") {
    SetVideoCodecName("mpeg1video");
    SetAudioCodecName("mp2");
    SetOutputFormat("vcd");
    SetFrameSize(pal ? "352x288" : "352x240");
    SetFrameRate(rate);
    // Both lengths last about 0.6 s: 15 pictures at 25 per second, 18 at 29.97.
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", "1150000");
    SetGenericOption("maxrate", "1150000");
    // Minimum, maximum and target rate are equal, which asks for a constant bit rate.
    SetGenericOption("minrate", "1150000");
    SetGenericOption("bufsize", "327680");
    SetGenericOption("ab", "224000");
    AudioSampleRate = 44100;
    AudioChannels = 2;
    SetGenericOption("packetsize", "2324");
    SetGenericOption("muxrate", "1411200");
    // The VCD standard's system header wants a 0.44 s preload.
    MuxPreload = 0.44f;
    aspectDefault = "4:3";
  } else if (target == "svcd") {
    SetVideoCodecName("mpeg2video");
    SetAudioCodecName("mp2");
    SetOutputFormat("svcd");
    SetFrameSize(pal ? "480x576" : "480x480");
    SetFrameRate(rate);
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", "2040000");
    SetGenericOption("maxrate", "2516000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    SetGenericOption("flags", "+scan_offset");
    SetGenericOption("ab", "224000");
    AudioSampleRate = 44100;
    // Only mono is raised to stereo; any other channel setting is kept, unlike for "vcd".
    if (AudioChannels == 1) AudioChannels = 2;
    SetGenericOption("packetsize", "2324");
    aspectDefault = "4:3";
  } else if (target == "dvd") {
    SetVideoCodecName("mpeg2video");
    SetAudioCodecName("ac3");
    SetOutputFormat("dvd");
    SetFrameSize(pal ? "720x576" : "720x480");
    SetFrameRate(rate);
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", "6000000");
    SetGenericOption("maxrate", "9000000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    SetGenericOption("ab", "448000");
    AudioSampleRate = 48000;
    if (AudioChannels == 1) AudioChannels = 2;
    SetGenericOption("packetsize", "2048");
    SetGenericOption("muxrate", "10080000");
    aspectDefault = "16:9";
  } else if (target == "dv" || target == "dv50") {
    SetOutputFormat("dv");
    SetFrameSize(pal ? "720x576" : "720x480");
    // DV50 is 4:2:2 in both norms; plain DV is 4:2:0 for PAL and 4:1:1 for NTSC.
    SetPixelFormat(target == "dv50" ? "yuv422p" : (pal ? "yuv420p" : "yuv411p"));
    SetFrameRate(rate);
    AudioSampleRate = 48000;
    AudioChannels = 2;
  } else {
    // Reached before any preset setter has run, so an unknown name leaves the output settings as
    // they were.
    throw FFmpegException("Unknown target type");
  }

  // A ratio of 0 means none was set, so an earlier choice wins. The DV targets leave the default
  // null and set no ratio.
  if (aspectDefault && FrameAspectRatio == 0) {
    Log(1, Format("Assuming %s for aspect ratio", aspectDefault));
    SetFrameAspectRatio(aspectDefault);
  }
}

}  // namespace marvo
