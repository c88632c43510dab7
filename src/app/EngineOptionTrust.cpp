/*
 * Decides whether one engine option line, "name=value", may be taken from a file, and answers the
 * reason for refusing it or an empty string. RefusedEngineOption works by allow lists: the name
 * must be listed, and for some names the value is examined as well. Filter graphs go to
 * FilterGraphReason, which reads them with Token and passes the filters that open files on to
 * FileFilterReason; encoder parameter lists go to EncoderParametersReason. The tables are constant
 * and nothing is kept between calls, so the answer depends only on the line and on ownSources, the
 * files a filter may read.
 */
#include "app/EngineOptionTrust.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace marvo {

namespace {

// The engine's own options that only shape the encode, and the library options (codec, muxer and
// scaler settings) that take numbers, names of modes or flags, never a path.
const std::set<std::string> &HarmlessOptions() {
  // For a name without a branch of its own in RefusedEngineOption, being listed here is enough and
  // the value is not examined further. A new name whose value can hold a path or a nested list
  // therefore needs such a branch too. Names match exactly: "b" passes, "b:v" does not.
  static const std::set<std::string> names = {
      // The engine's table.
      "ab", "ac", "acodec", "adrift_threshold", "aframes", "alang", "an", "aq", "ar", "aspect", "async", "atag",
      "autorotate", "noautorotate", "b", "vb", "matrix_encoding", "copyinkf", "copyts", "cropbottom", "cropleft",
      "cropright", "croptop", "dc", "deinterlace", "dframes", "dts_delta_threshold", "force_fps", "fs", "intra",
      "inter_matrix", "intra_matrix", "isync", "itsoffset", "itsscale", "map", "map_chapters", "map_meta_data",
      "me_threshold", "metadata", "muxdelay", "muxpreload", "newaudio", "newsubtitle", "newvideo", "padbottom",
      "padcolor", "padleft", "padright", "padtop", "pix_fmt", "programid", "psnr", "qphist", "qscale", "r",
      "rc_override", "s", "sameq", "sample_fmt", "scodec", "shortest", "slang", "sn", "ss", "t", "target", "timestamp",
      "top", "vcodec", "vdt", "vframes", "vglobal", "vn", "vol", "vsync", "vtag", "xerror", "v", "tvstd", "deint",
      "vdeblock", "vdenoise", "vsharpen", "vgray", "vflip",
      // Checked further below.
      "f", "vfilters", "absf", "vbsf", "sbsf", "x264-params", "x264opts", "x265-params",
      // Codec settings.
      "g", "gop", "bf", "qmin", "qmax", "qdiff", "qcomp", "qblur", "maxrate", "minrate", "bufsize", "crf", "cq", "qp",
      "preset", "tune", "profile", "level", "flags", "flags2", "coder", "refs", "trellis", "sc_threshold", "keyint_min",
      "me_method", "me_range", "subq", "cmp", "subcmp", "mbcmp", "mbd", "dia_size", "aq-mode", "aq-strength", "psy",
      "psy-rd", "rc-lookahead", "b_strategy", "b-pyramid", "weightb", "weightp", "8x8dct", "fast-pskip", "mixed-refs",
      "partitions", "directpred", "deblock", "nal-hrd", "forced-idr", "a53cc", "deadline", "quality", "cpu-used",
      "row-mt", "tile-columns", "tile-rows", "lag-in-frames", "auto-alt-ref", "arnr-maxframes", "arnr-strength",
      "arnr-type", "speed", "lossless", "compression_level", "frame_size", "cutoff", "aac_coder", "vbr", "application",
      "frame_duration", "mapping_family", "global_quality", "q", "strict", "slices", "thread_type", "color_primaries",
      "color_trc", "colorspace", "color_range", "chroma_sample_location", "field_order", "sws_flags", "sample_rate",
      "channels", "channel_layout", "rc_init_occupancy", "rc_max_vbv_use", "rc_min_vbv_use", "enable-tpl", "usage",
      "aq_mode", "forced_idr", "reservoir", "joint_stereo", "max_samples",
      // Muxer settings.
      "movflags", "brand", "write_tmcd", "use_editlist", "frag_duration", "min_frag_duration", "frag_size", "fflags",
      "avoid_negative_ts", "max_interleave_delta", "max_muxing_queue_size", "muxrate", "cluster_size_limit",
      "cluster_time_limit", "reserve_index_space", "write_crc32", "dash", "live", "mpegts_flags", "id3v2_version",
      "write_xing", "write_id3v1", "disposition", "default_mode", "start_at_zero"};
  return names;
}

// Output formats that write one ordinary file under the output's own name (no segment lists,
// playlists, copies to other places or device outputs).
const std::set<std::string> &FileFormats() {
  // The whole value must equal one of these, so "mp4" passes while "segment", "tee" and an "f"
  // without a value are refused.
  static const std::set<std::string> names = {
      "3g2",  "3gp",  "ac3",  "adts", "aiff",       "asf",        "avi",    "caf", "dv",       "dvd",
      "eac3", "flac", "flv",  "gif",  "h264",       "hevc",       "ipod",   "m4v", "matroska", "mov",
      "mp2",  "mp3",  "mp4",  "mpeg", "mpeg1video", "mpeg2video", "mpegts", "mxf", "null",     "ogg",
      "opus", "psp",  "svcd", "vcd",  "vob",        "wav",        "webm",   "wv",  "ismv"};
  return names;
}

// Filters that compute pictures from pictures and take no file name, library, script or command
// source among their options.
const std::set<std::string> &HarmlessFilters() {
  // FilterGraphReason accepts a filter listed here without looking at its arguments, so one that
  // can open a file through even a single option does not belong here. "sws_flags" is a setting of
  // the graph, written as "sws_flags=...;" at its start, which the reader below sees as a name
  // with arguments.
  static const std::set<std::string> names = {
      "alphaextract", "alphamerge",  "atadenoise",  "avgblur",        "bm3d",         "blend",
      "boxblur",      "bwdif",       "chromakey",   "chromashift",    "colorbalance", "colorchannelmixer",
      "colorkey",     "colorlevels", "colormatrix", "colorspace",     "convolution",  "copy",
      "crop",         "cropdetect",  "dctdnoiz",    "deband",         "deblock",      "decimate",
      "deflicker",    "dejudder",    "delogo",      "detelecine",     "dilation",     "doubleweave",
      "drawbox",      "drawgrid",    "edgedetect",  "elbg",           "eq",           "erosion",
      "fade",         "field",       "fieldmatch",  "fieldorder",     "format",       "fps",
      "framerate",    "framestep",   "fspp",        "gblur",          "geq",          "hflip",
      "histeq",       "hqdn3d",      "hqx",         "hstack",         "hue",          "idet",
      "il",           "interlace",   "kerndeint",   "lenscorrection", "limiter",      "loop",
      "lut",          "lutrgb",      "lutyuv",      "mcdeint",        "median",       "minterpolate",
      "mpdecimate",   "negate",      "nlmeans",     "noformat",       "noise",        "normalize",
      "null",         "overlay",     "pad",         "palettegen",     "paletteuse",   "perspective",
      "pp",           "pp7",         "prewitt",     "pullup",         "removegrain",  "reverse",
      "rotate",       "sab",         "scale",       "scale2ref",      "select",       "separatefields",
      "setdar",       "setfield",    "setparams",   "setpts",         "setrange",     "setsar",
      "showinfo",     "smartblur",   "sobel",       "split",          "spp",          "super2xsai",
      "swapuv",       "tblend",      "telecine",    "thumbnail",      "tile",         "tinterlace",
      "tmix",         "tonemap",     "transpose",   "trim",           "unsharp",      "untile",
      "uspp",         "vflip",       "vibrance",    "vignette",       "vstack",       "w3fdif",
      "weave",        "xbr",         "xstack",      "yadif",          "zoompan",      "zscale",
      "sws_flags"};
  return names;
}

// The filters that read a file, with the options each may carry here; the file itself must be a
// source of the batch.
struct TFileFilter {
  const char *Name;
  // Keys are matched as written, so a long name and its short form, such as "stream_index" and
  // "si", both need an entry; a key left out is refused.
  std::set<std::string> Options;
};

const std::vector<TFileFilter> &FileFilters() {
  // The "f" of subtitles and ass is the short form of "filename". It is left out for movie and
  // amovie, where the library takes it as the name of a format.
  static const std::vector<TFileFilter> filters = {
      {"movie", {"filename", "stream_index", "si", "seek_point", "sp", "streams", "s", "loop", "discontinuity"}},
      {"amovie", {"filename", "stream_index", "si", "seek_point", "sp", "streams", "s", "loop", "discontinuity"}},
      {"subtitles",
       {"filename", "f", "original_size", "charenc", "stream_index", "si", "force_style", "alpha", "wrap_unicode"}},
      {"ass", {"filename", "f", "original_size", "shaping", "alpha"}}};
  return filters;
}

// Encoder parameter lists (x264-params, x265-params): keys that take numbers and mode names only.
const std::set<std::string> &HarmlessEncoderParameters() {
  // Keys alone are compared and their values are not read, so a key that takes a file name, such
  // as "stats", must stay out. Spelling is exact: "aq-mode" passes, "aq_mode" is refused, and each
  // "no-" form needs its own entry.
  static const std::set<std::string> names = {"preset",
                                              "tune",
                                              "profile",
                                              "level",
                                              "level-idc",
                                              "log-level",
                                              "log",
                                              "crf",
                                              "qp",
                                              "bitrate",
                                              "vbv-maxrate",
                                              "vbv-bufsize",
                                              "vbv-init",
                                              "keyint",
                                              "min-keyint",
                                              "scenecut",
                                              "bframes",
                                              "b-adapt",
                                              "b-pyramid",
                                              "b-bias",
                                              "ref",
                                              "rc-lookahead",
                                              "aq-mode",
                                              "aq-strength",
                                              "psy-rd",
                                              "psy-rdoq",
                                              "rdoq-level",
                                              "deblock",
                                              "no-deblock",
                                              "sao",
                                              "no-sao",
                                              "selective-sao",
                                              "subme",
                                              "me",
                                              "merange",
                                              "weightp",
                                              "weightb",
                                              "no-weightb",
                                              "8x8dct",
                                              "no-8x8dct",
                                              "cabac",
                                              "no-cabac",
                                              "trellis",
                                              "direct",
                                              "mixed-refs",
                                              "no-mixed-refs",
                                              "fast-pskip",
                                              "no-fast-pskip",
                                              "dct-decimate",
                                              "no-dct-decimate",
                                              "nr",
                                              "mbtree",
                                              "no-mbtree",
                                              "cutree",
                                              "no-cutree",
                                              "qcomp",
                                              "qpmin",
                                              "qpmax",
                                              "qpstep",
                                              "ipratio",
                                              "pbratio",
                                              "chroma-qp-offset",
                                              "cbqpoffs",
                                              "crqpoffs",
                                              "colorprim",
                                              "transfer",
                                              "colormatrix",
                                              "range",
                                              "fullrange",
                                              "chromaloc",
                                              "master-display",
                                              "max-cll",
                                              "hdr",
                                              "hdr10",
                                              "hdr10-opt",
                                              "hdr-opt",
                                              "repeat-headers",
                                              "aud",
                                              "hrd",
                                              "nal-hrd",
                                              "open-gop",
                                              "no-open-gop",
                                              "strong-intra-smoothing",
                                              "no-strong-intra-smoothing",
                                              "rd",
                                              "limit-refs",
                                              "limit-modes",
                                              "rect",
                                              "no-rect",
                                              "amp",
                                              "no-amp",
                                              "ctu",
                                              "min-cu-size",
                                              "max-tu-size",
                                              "tu-intra-depth",
                                              "tu-inter-depth",
                                              "rskip",
                                              "info",
                                              "no-info",
                                              "lossless",
                                              "pools",
                                              "frame-threads",
                                              "threads",
                                              "sliced-threads",
                                              "lookahead-threads",
                                              "wpp",
                                              "no-wpp",
                                              "pmode",
                                              "pme",
                                              "slices",
                                              "fades",
                                              "radl",
                                              "force-cfr",
                                              "bluray-compat",
                                              "annexb",
                                              "overscan",
                                              "videoformat",
                                              "sar",
                                              "interlaced",
                                              "tff",
                                              "bff",
                                              "fake-interlaced",
                                              "constrained-intra",
                                              "partitions",
                                              "analyse",
                                              "ssim",
                                              "psnr",
                                              "no-psnr",
                                              "no-ssim",
                                              "rc-grain",
                                              "tskip",
                                              "early-skip",
                                              "splitrd-skip",
                                              "high-tier",
                                              "uhd-bd",
                                              "opt-qp-pps",
                                              "opt-ref-list-length-pps",
                                              "temporal-layers",
                                              "b-intra",
                                              "keyint-max",
                                              "intra-refresh",
                                              "filler",
                                              "vbv-end",
                                              "qg-size",
                                              "aq-motion",
                                              "no-aq-motion",
                                              "dither",
                                              "frame-dup"};
  return names;
}

// The text av_get_token gives for the token at `at` ending at one of `terms`: blanks before it
// and after it dropped, "\" takes the next character as it is, '...' quotes. `at` moves to the
// terminator. The filter graph parser reads names and values this way, so a name is judged as the
// library will read it.
std::string Token(const std::string &text, size_t &at, const char *terms) {
  // strchr also finds the terminating NUL, so a NUL in the text would count as a blank or a
  // terminator. None arrives here, because RefusedEngineOption refuses control characters before
  // it reads the value.
  const char *blanks = " \n\t\r";
  while (at < text.size() && std::strchr(blanks, text[at])) ++at;
  std::string out;
  // For "a", an escaped blank and a plain blank, out grows to three characters with kept at 2, so
  // the trimming below removes the last blank and leaves the escaped one.
  size_t kept = 0;  // characters at the end that were escaped or quoted stay
  while (at < text.size() && !std::strchr(terms, text[at])) {
    const char c = text[at++];
    // A backslash that ends the text has nothing to escape and is kept as an ordinary character by
    // the last branch.
    if (c == '\\' && at < text.size()) {
      out += text[at++];
      kept = out.size();
    } else if (c == '\'') {
      while (at < text.size() && text[at] != '\'') out += text[at++];
      // Between quotes, terminators and backslashes are plain text: 'a:b' read up to ":" gives
      // a:b. A quote left open runs to the end of the text, and since kept is not moved then,
      // blanks at its end are still dropped.
      if (at < text.size()) {
        ++at;
        kept = out.size();
      }
    } else {
      out += c;
    }
  }
  while (out.size() > kept && std::strchr(blanks, out.back())) out.pop_back();
  return out;
}

// Link labels ("[in]") before or after a filter.
void SkipLabels(const std::string &text, size_t &at) {
  // Several labels may follow each other, as in "[a][b] overlay", so the loop ends only at a
  // character that is neither a blank nor "[", or at the end of the text.
  for (;;) {
    while (at < text.size() && std::strchr(" \n\t\r", text[at])) ++at;
    if (at >= text.size() || text[at] != '[') return;
    const size_t close = text.find(']', at);
    at = close == std::string::npos ? text.size() : close + 1;
  }
}

// Judges the arguments of a filter that opens a file: the keys must be in its option list and the
// file must be one of ownSources. The arguments have already lost one level of quotes and
// backslashes in FilterGraphReason, and Token removes the second here. In the graph text
// subtitles=a\\:b.srt the first pass leaves a\:b.srt and this one gives the file a:b.srt, not two
// arguments.
std::string FileFilterReason(const TFileFilter &filter, const std::string &arguments,
                             const std::vector<std::string> &ownSources) {
  std::string file;
  size_t at = 0;
  bool first = true;
  // The "<=" lets the loop run once for empty arguments and once more after a colon at the end.
  // "a.srt:" has six characters: the first round leaves at on 6, the second reads an empty value
  // there and refuses it as a further value.
  while (at <= arguments.size()) {
    const std::string argument = Token(arguments, at, ":");
    ++at;
    // The text counts as "key=value" only if the part before the first "=" looks like an option
    // name. "my film=1.srt" has a blank there and is taken whole as the file, while "a=b.srt" is
    // read as the key "a" and refused.
    const size_t equals = argument.find('=');
    const std::string key = equals == std::string::npos ? std::string() : argument.substr(0, equals);
    const bool keyed =
        !key.empty() && key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == std::string::npos;
    if (!keyed) {
      // The library gives a value without a key to an option by its position. Only the first
      // position, the file name, is known here, so a later bare value would set an option the list
      // cannot judge.
      if (!first) return "the filter \"" + std::string(filter.Name) + "\" takes no further value here";
      file = argument;
    } else if (!filter.Options.count(key)) {
      return "the filter \"" + std::string(filter.Name) + "\" may not be given \"" + key + "\" here";
    } else if (key == "filename" || (key == "f" && std::string(filter.Name) != "movie")) {
      // An "f" gets this far only for subtitles and ass, since the option lists of movie and
      // amovie have already refused it above.
      file = argument.substr(equals + 1);
    }
    first = false;
  }
  // Plain text comparison: "./a.srt" does not match a source given as "a.srt". If no argument
  // named a file, the name is still empty and is refused unless ownSources holds an empty entry.
  if (std::find(ownSources.begin(), ownSources.end(), file) == ownSources.end())
    return "the filter \"" + std::string(filter.Name) + "\" reads the file \"" + file +
           "\", which is not a source of this batch";
  return {};
}

// Walks the graph one filter at a time and answers the first reason found. In
// "[in]scale=640:360[a];[a]vflip" the first round skips "[in]", reads the name "scale" and the
// arguments "640:360", skips "[a]" and steps over ";"; the second skips "[a]" and reads "vflip". A
// name in neither filter table is refused, so new filters stay out until they are listed.
std::string FilterGraphReason(const std::string &graph, const std::vector<std::string> &ownSources) {
  size_t at = 0;
  while (at < graph.size()) {
    SkipLabels(graph, at);
    std::string name = Token(graph, at, "=,;[");
    std::string arguments;
    if (at < graph.size() && graph[at] == '=') {
      ++at;
      // The colon is not a terminator here, so the arguments stay in one piece for
      // FileFilterReason to split. Quotes keep a comma from ending the filter:
      // select='gt(scene,0.4)' gives gt(scene,0.4).
      arguments = Token(graph, at, "[],;");
    }
    SkipLabels(graph, at);
    // After a filter and its labels only a separator or the end may come. In "scale[a]vflip" the
    // reading stands at "vflip" here and is refused, since guessing where the next filter starts
    // could pass over one.
    if (at < graph.size() && graph[at] != ',' && graph[at] != ';')
      return "the filter graph cannot be read at \"" + graph.substr(at) + "\"";
    ++at;
    // "name@instance" names an instance of the filter "name".
    const size_t instance = name.find('@');
    // Both tables hold bare names, so "scale@big" is looked up as "scale" and "movie@x" still has
    // its file checked.
    if (instance != std::string::npos) name.erase(instance);
    // Nothing stands between the commas of "vflip,,hflip", so there is no filter to look up.
    if (name.empty()) continue;
    if (HarmlessFilters().count(name)) continue;
    // Tells a file filter whose arguments were accepted from a name found in neither table; both
    // leave the loop below without a reason.
    bool fileFilter = false;
    for (const TFileFilter &filter : FileFilters()) {
      if (name != filter.Name) continue;
      fileFilter = true;
      const std::string reason = FileFilterReason(filter, arguments, ownSources);
      if (!reason.empty()) return reason;
    }
    if (!fileFilter) return "the filter \"" + name + "\" is not one a file may ask for";
  }
  return {};
}

// Splits at every colon, without regard to quotes or backslashes, so whatever follows a colon is
// judged as a key of its own. "crf=20:no-sao" gives the pairs "crf=20" and "no-sao", and a pair
// without "=" is all key. The option name serves only for the message.
std::string EncoderParametersReason(const std::string &option, const std::string &list) {
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    const std::string pair = list.substr(at, end - at);
    at = end + 1;
    const std::string key = pair.substr(0, pair.find('='));
    if (key.empty()) continue;
    if (!HarmlessEncoderParameters().count(key))
      return "\"" + key + "\" is not a parameter of " + option + " a file may carry";
  }
  return {};
}

}  // namespace

// Goes from the general to the particular: control characters, then the name, then the value where
// the name calls for it. The order matters, as the parsers called further down rely on text
// without control characters.
std::string RefusedEngineOption(const std::string &line, const std::vector<std::string> &ownSources) {
  // The engine splits option text at line breaks: one inside a value would make a second option.
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character";
  // Only the first "=" separates, so the value may hold more of them: "x264-params=crf=20:ref=4"
  // gives the name "x264-params" and the value "crf=20:ref=4". Without any "=" the whole line is
  // the name and the value is empty.
  const size_t equals = line.find('=');
  const std::string name = line.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
  if (!HarmlessOptions().count(name)) return "it is not among the options a file may carry";
  // An encoder in a first pass writes its statistics into a file of its own choosing (libx264 into
  // the current folder); two passes are asked for by the batch, which gives each file a private one.
  if ((name == "flags" || name == "flags2") && value.find("pass") != std::string::npos)
    return "the passes of a two-pass encode are not an option a file may set";
  if (name == "f" && !FileFormats().count(value)) return "the format \"" + value + "\" is not one a file may ask for";
  if (name == "vfilters") return FilterGraphReason(value, ownSources);
  if (name == "absf" || name == "vbsf" || name == "sbsf") {
    // The name ends at the first "=", where a bitstream filter's own options begin.
    // "aac_adtstoasc" passes, while a name with a slash, a comma or a capital letter is refused.
    const std::string filter = value.substr(0, value.find('='));
    if (filter.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") != std::string::npos)
      return "\"" + filter + "\" is no bitstream filter name";
  }
  if (name == "x264-params" || name == "x264opts" || name == "x265-params") return EncoderParametersReason(name, value);
  return {};
}

}  // namespace marvo
