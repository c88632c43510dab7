/*
 * Maps command-line option names to small handlers that set fields or call methods of the engine,
 * a TCustomFFmpeg. DispatchOption walks the table from the top, runs the handler of the first
 * entry with an equal name and passes a name it does not find to SetCheckedGenericOption. Handlers
 * receive the name as well as the value, so that one function can serve several options and error
 * texts can name the option. The table itself is constant: what an option changes lives in the
 * engine, and a handler that refuses a value throws FFmpegException.
 */
#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

using E = TCustomFFmpeg;
using S = const std::string;

// A flag value: "0" is off, anything else (also an empty value) is on.
bool Flag(S &value) {
  // The text is compared as it stands, so "00", "no" and "false" are on as well.
  return value != "0";
}

// For options that are accepted without effect. Their table entries matter all the same: without
// one, the name would go on to SetCheckedGenericOption. The value is dropped and only the name is
// logged.
void DoNothing(E &e, S &name, S &) {
  e.Log(1, "Do nothing: option - " + name);
}

// Serves the three options that add a stream, telling them apart by name. The stream goes to the
// output file added last, so the order of the command line counts: the option must follow the file
// it is meant for.
void NewStream(E &e, S &name, S &) {
  // Calling back() on an empty list is undefined, so this test has to come first.
  if (e.OutputFiles.empty()) throw FFmpegException("At least one output file must be specified");
  TOutputFile &last = e.OutputFiles.back();
  // Whatever is neither "newvideo" nor "newaudio" makes a subtitle stream, so a further name given
  // to this handler needs its own branch.
  if (name == "newvideo")
    e.NewVideoStream(last);
  else if (name == "newaudio")
    e.NewAudioStream(last);
  else
    e.NewSubtitleStream(last);
}

// One option and what it does. The handler is a plain function pointer, which a lambda converts to
// only when it captures nothing; all it works on must come through the parameters.
struct TOptionEntry {
  const char *Name;
  void (*Handler)(E &engine, S &name, S &value);
};

// The names in the order the command line's documentation lists them; the first equal name decides.
const TOptionEntry OptionTable[] = {
    {"L", DoNothing},
    {"h", DoNothing},
    {"version", DoNothing},
    {"formats", DoNothing},
    {"i", DoNothing},
    {"y", DoNothing},
    {"benchmark", DoNothing},
    {"apre", DoNothing},
    {"vpre", DoNothing},
    {"spre", DoNothing},
    {"threads",
     [](E &e, S &n, S &v) {
       // "auto" or 0: each codec chooses its own thread count.
       int count = 0;
       // "auto" skips the parsing and leaves the count at 0, the same as a plain "0". Text that is
       // no number, such as "two", a negative count and one above MaxCodecThreads are refused
       // before the engine is touched, so an earlier thread count survives the exception.
       if (v != "auto" && (!TryStrToInt(v, count) || count < 0 || count > MaxCodecThreads))
         throw FFmpegException(Format("Invalid value '%s' for option '%s': a thread count from 0 to %d or auto",
                                      v.c_str(), n.c_str(), MaxCodecThreads));
       e.ThreadCount = count;
     }},
    {"f", [](E &e, S &, S &v) { e.SetFormats(v); }},
    {"v", [](E &e, S &, S &v) { e.SetVerbose(StrToInt(v)); }},
    {"target", [](E &e, S &, S &v) { e.SetTarget(v); }},
    {"xerror", [](E &e, S &, S &) { e.ExitOnError = true; }},
    {"copyts", [](E &e, S &, S &) { e.CopyTs = true; }},
    {"map", [](E &e, S &, S &v) { e.AddStreamMap(v); }},
    {"map_meta_data", [](E &e, S &, S &v) { e.AddMetadataMap(v); }},
    {"map_chapters", [](E &e, S &, S &v) { e.ChapterInputFile = StrToInt(v); }},
    {"map_attachments", [](E &e, S &, S &v) { e.AttachmentInputFile = StrToInt(v); }},
    {"metadata", [](E &e, S &, S &v) { e.AddMetadata(v); }},
    {"t",
     [](E &e, S &n, S &v) {
       // The time is parsed into a local and handed to SetRecordingTime, unlike "ss" and
       // "itsoffset", which have it written straight into an engine field.
       int64_t us = 0;
       e.ParseTimeOption(n, v, true, us);
       e.SetRecordingTime(us);
     }},
    {"ss", [](E &e, S &n, S &v) { e.ParseTimeOption(n, v, true, e.StartTime); }},
    {"itsoffset", [](E &e, S &n, S &v) { e.ParseTimeOption(n, v, true, e.InputTsOffset); }},
    {"itsscale", [](E &e, S &, S &v) { e.SetTimeScale(v); }},
    {"timestamp", [](E &e, S &n, S &v) { e.SetRecTimestamp(n, v); }},
    {"fs", [](E &e, S &, S &v) { e.LimitFileSize = StrToInt64(v); }},
    {"dframes", [](E &e, S &, S &v) { e.MaxFrames[fkData] = StrToInt(v); }},
    {"vframes", [](E &e, S &, S &v) { e.MaxFrames[fkVideo] = StrToInt(v); }},
    {"aframes", [](E &e, S &, S &v) { e.MaxFrames[fkAudio] = StrToInt(v); }},
    {"dump", [](E &e, S &, S &v) { e.DoPktDump = Flag(v); }},
    {"hex", [](E &e, S &, S &v) { e.DoHexDump = Flag(v); }},
    {"re", [](E &e, S &, S &v) { e.RateEmu = Flag(v); }},
    {"loop_input", [](E &e, S &, S &v) { e.LoopInput = Flag(v); }},
    {"loop_output", [](E &e, S &, S &v) { e.LoopOutput = StrToInt(v); }},
    {"vsync", [](E &e, S &, S &v) { e.VideoSyncMethod = StrToInt(v); }},
    {"async", [](E &e, S &, S &v) { e.AudioSyncMethod = StrToInt(v); }},
    {"adrift_threshold", [](E &e, S &, S &v) { e.AudioDriftThreshold = static_cast<float>(StrToFloat(v)); }},
    {"vglobal", [](E &e, S &, S &v) { e.VideoGlobalHeader = StrToInt(v); }},
    {"shortest", [](E &e, S &, S &v) { e.Shortest = Flag(v); }},
    {"dts_delta_threshold", [](E &e, S &, S &v) { e.DtsDeltaThreshold = static_cast<float>(StrToFloat(v)); }},
    {"programid", [](E &e, S &, S &v) { e.ProgramID = StrToInt(v); }},
    {"copyinkf", [](E &e, S &, S &v) { e.CopyInitialNonKeyframes = StrToInt(v); }},
    {"b", [](E &e, S &n, S &v) { e.SetBitRateOption(n, v); }},
    {"vb", [](E &e, S &n, S &v) { e.SetBitRateOption(n, v); }},
    {"ab", [](E &e, S &n, S &v) { e.SetBitRateOption(n, v); }},
    {"r", [](E &e, S &, S &v) { e.SetFrameRate(v); }},
    {"s", [](E &e, S &, S &v) { e.SetFrameSize(v); }},
    {"aspect", [](E &e, S &, S &v) { e.SetFrameAspectRatio(v); }},
    {"pix_fmt", [](E &e, S &, S &v) { e.SetPixelFormat(v); }},
    {"croptop", [](E &e, S &, S &v) { e.SetCrop(edTop, StrToInt(v)); }},
    {"cropbottom", [](E &e, S &, S &v) { e.SetCrop(edBottom, StrToInt(v)); }},
    {"cropleft", [](E &e, S &, S &v) { e.SetCrop(edLeft, StrToInt(v)); }},
    {"cropright", [](E &e, S &, S &v) { e.SetCrop(edRight, StrToInt(v)); }},
    {"padtop", [](E &e, S &, S &v) { e.SetPad(edTop, StrToInt(v)); }},
    {"padbottom", [](E &e, S &, S &v) { e.SetPad(edBottom, StrToInt(v)); }},
    {"padleft", [](E &e, S &, S &v) { e.SetPad(edLeft, StrToInt(v)); }},
    {"padright", [](E &e, S &, S &v) { e.SetPad(edRight, StrToInt(v)); }},
    {"padcolor", [](E &e, S &, S &v) { e.SetPadColor(StrToInt(v)); }},
    {"intra", [](E &e, S &, S &v) { e.IntraOnly = Flag(v); }},
    {"vn", [](E &e, S &, S &v) { e.VideoDisable = Flag(v); }},
    {"autorotate", [](E &e, S &, S &v) { e.SetAutoRotate(Flag(v)); }},
    {"noautorotate", [](E &e, S &, S &v) { e.SetAutoRotate(!Flag(v)); }},
    {"vdt", [](E &e, S &, S &v) { e.VideoDiscard = StrToInt(v); }},
    {"qscale", [](E &e, S &, S &v) { e.SetQScale(static_cast<float>(StrToFloat(v))); }},
    {"rc_override", [](E &e, S &, S &v) { e.VideoRcOverride = v; }},
    {"vcodec", [](E &e, S &, S &v) { e.SetVideoCodecName(v); }},
    {"me_threshold", [](E &e, S &, S &v) { e.MeThreshold = StrToInt(v); }},
    {"sameq", [](E &e, S &, S &v) { e.SameQuality = Flag(v); }},
    {"pass",
     [](E &e, S &, S &v) {
       const int pass = StrToInt(v);
       // Only a checked number reaches DoPass: "1" and "2" are stored, while "0" or "3" throws and
       // leaves the earlier pass in place.
       if (pass != 1 && pass != 2) throw FFmpegException("pass number can be only 1 or 2");
       e.DoPass = pass;
     }},
    {"passlogfile", [](E &e, S &, S &v) { e.PassLogFileName = v; }},
    {"deinterlace", [](E &e, S &, S &v) { e.DoDeinterlace = Flag(v); }},
    {"deint", [](E &e, S &, S &v) { e.SetFieldDeinterlace(v); }},
    {"vdeblock", [](E &e, S &, S &v) { e.SetPictureFilter(TPictureFilterSlot::Deblock, v); }},
    {"vdenoise", [](E &e, S &, S &v) { e.SetPictureFilter(TPictureFilterSlot::Denoise, v); }},
    {"vsharpen", [](E &e, S &, S &v) { e.SetPictureFilter(TPictureFilterSlot::Sharpen, v); }},
    {"vgray", [](E &e, S &, S &v) { e.SetPictureFilter(TPictureFilterSlot::Gray, v); }},
    {"vflip", [](E &e, S &, S &v) { e.SetPictureFilter(TPictureFilterSlot::Flip, v); }},
    {"psnr", [](E &e, S &, S &v) { e.DoPsnr = Flag(v); }},
    {"vstats", [](E &e, S &, S &) { e.SetVStatsFile(); }},
    {"vstats_file", [](E &e, S &, S &v) { e.VStatsFileName = v; }},
    {"vhook", [](E &e, S &, S &v) { e.AddVideoHook(v); }},
    {"vfilters",
     [](E &e, S &, S &v) {
       // An empty value is ignored and does not clear the filters, so a chain set by an earlier
       // "vfilters" stays in force.
       if (!v.empty()) e.VideoFilters = v;
     }},
    {"intra_matrix", [](E &e, S &, S &v) { e.SetMatrix(true, v); }},
    {"inter_matrix", [](E &e, S &, S &v) { e.SetMatrix(false, v); }},
    {"top", [](E &e, S &, S &v) { e.TopFieldFirst = StrToInt(v); }},
    {"dc", [](E &e, S &, S &v) { e.IntraDcPrecision = StrToInt(v); }},
    {"vtag", [](E &e, S &, S &v) { e.SetVideoTag(v); }},
    {"newvideo", NewStream},
    {"qphist", [](E &e, S &, S &v) { e.QpHist = Flag(v); }},
    {"force_fps", [](E &e, S &, S &v) { e.ForceFps = Flag(v); }},
    {"aq", [](E &e, S &, S &v) { e.AudioQScale = static_cast<float>(StrToFloat(v)); }},
    {"ar",
     [](E &e, S &, S &v) {
       const int rate = StrToInt(v);
       // Zero and negative rates are passed over without an error: "44100" followed by "0" leaves
       // 44100.
       if (rate > 0) e.AudioSampleRate = rate;
     }},
    {"ac",
     [](E &e, S &, S &v) {
       const int channels = StrToInt(v);
       // The same rule as for the sample rate: a count of 0 or less keeps the channels set before,
       // so "2" followed by "0" still means 2.
       if (channels > 0) e.AudioChannels = channels;
     }},
    {"an", [](E &e, S &, S &v) { e.AudioDisable = Flag(v); }},
    {"acodec", [](E &e, S &, S &v) { e.SetAudioCodecName(v); }},
    {"atag", [](E &e, S &, S &v) { e.SetAudioTag(v); }},
    {"vol", [](E &e, S &, S &v) { e.AudioVolume = StrToInt(v); }},
    {"loudnorm", [](E &e, S &, S &v) { e.LoudnessFilter = v; }},
    {"newaudio", NewStream},
    {"alang", [](E &e, S &, S &v) { e.AudioLanguage = v; }},
    {"matrix_encoding",
     [](E &e, S &n, S &v) {
       // The match is exact and minds the case, so "Dolby" is refused. As the test comes before
       // the assignment, a refused value leaves the earlier setting alone.
       if (v != "none" && v != "dolby" && v != "dplii")
         throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\"", v.c_str(), n.c_str()));
       // "none" is stored as an empty text and so undoes an earlier "dolby" or "dplii"; the other
       // two are kept as given.
       e.AudioMatrixEncoding = v == "none" ? std::string() : v;
     }},
    {"sample_fmt", [](E &e, S &, S &v) { e.SetSampleFormat(v); }},
    {"sn", [](E &e, S &, S &v) { e.SubtitleDisable = Flag(v); }},
    {"scodec", [](E &e, S &, S &v) { e.SetSubtitleCodecName(v); }},
    {"newsubtitle", NewStream},
    {"slang", [](E &e, S &, S &v) { e.SubtitleLanguage = v; }},
    {"vc", [](E &e, S &, S &v) { e.VideoChannel = StrToInt(v); }},
    {"tvstd", [](E &e, S &, S &v) { e.VideoStandard = v; }},
    {"isync", [](E &e, S &, S &v) { e.InputSync = Flag(v); }},
    {"muxdelay", [](E &e, S &, S &v) { e.MuxMaxDelay = static_cast<float>(StrToFloat(v)); }},
    {"muxpreload", [](E &e, S &, S &v) { e.MuxPreload = static_cast<float>(StrToFloat(v)); }},
    {"absf", [](E &e, S &n, S &v) { e.AddBitstreamFilter(n, v); }},
    {"vbsf", [](E &e, S &n, S &v) { e.AddBitstreamFilter(n, v); }},
    {"sbsf", [](E &e, S &n, S &v) { e.AddBitstreamFilter(n, v); }},
};

}  // namespace

// Applies one option to the engine. The name must come without a leading dash, as the table spells
// it. Exceptions from a handler are not caught here, so the caller sees a refused value directly.
void TCustomFFmpeg::DispatchOption(const std::string &name, const std::string &value) {
  for (const TOptionEntry &entry : OptionTable) {
    // Whole names are compared, with case: "s" does not catch "ss", and "L" is not "l". Short
    // names can therefore stand before longer ones that begin alike.
    if (name == entry.Name) {
      // The return that follows keeps a handled option from reaching the generic lookup too, so a
      // table entry takes precedence over a generic option of the same name.
      entry.Handler(*this, name, value);
      return;
    }
  }
  // A misspelt name or a refused value is an error the user must hear of, not a silent no-op.
  SetCheckedGenericOption(name, value);
}

}  // namespace marvo
