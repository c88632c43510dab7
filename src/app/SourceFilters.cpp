/*
 * Holds the fixed table of media file patterns and sorts out which names and paths can become
 * sources. The pattern strings are split once, on first use, and the resulting list serves both
 * the dialog patterns and the name check, which relies on the catch-all entry being last. The path
 * functions ignore extensions: they ask the file system for an entry's type through error codes,
 * without opening the file itself. ExpandNamedPaths turns folders into files but keeps repeats,
 * while SelectNewSources drops both folders and repeats. The table is the only state kept between
 * calls.
 */
#include "app/SourceFilters.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

// Marks the descriptions for Qt's translation tools without using Qt; the windows translate them
// in the context "TSourceFilters".
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace marvo {

namespace {

// Empty pieces are skipped, so a trailing or doubled ";" yields no empty pattern and an empty list
// yields none at all.
std::vector<std::string> SplitPatterns(const std::string &list) {
  std::vector<std::string> patterns;
  size_t start = 0;
  while (start <= list.size()) {
    // With no further ";" the find gives npos, which the clamp turns into the text's end. For
    // "*.mpg;*.mpeg" (12 characters) the ends are 5 and 12; start then becomes 13, past the size,
    // and the loop stops.
    const size_t end = std::min(list.find(';', start), list.size());
    if (end > start) patterns.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return patterns;
}

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which the bytes of a UTF-8 name can be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Patterns of the list are all "*.<ext>", so a match is an equal extension.
bool MatchesPattern(const std::string &lowerName, const std::string &pattern) {
  // Only the pattern is lowered here; the caller must pass a name that is lower case already.
  const std::string lowerPattern = Lower(pattern);
  if (lowerPattern.rfind("*.", 0) != 0) return false;
  const std::string ext = lowerPattern.substr(1);
  // The extension keeps its dot, so "clipmp4" does not match "*.mp4". The size test guards the
  // subtraction and also turns down a name that is nothing but ".mp4". For "clip.mp4" the last 4
  // of 8 characters are compared, from position 4.
  return lowerName.size() > ext.size() && lowerName.compare(lowerName.size() - ext.size(), ext.size(), ext) == 0;
}

}  // namespace

const std::vector<TSourceFilter> &SourceFilters() {
  // Built by the first call and shared by later ones; initialisation of a local static is
  // thread-safe, and the returned reference stays valid until the program's statics are destroyed.
  static const std::vector<TSourceFilter> filters = [] {
    // The original's video and audio lists, followed by the further extensions of files the probe
    // opens as media (WebM and Ogg video, camera and broadcast streams, lossless and modern sound).
    const std::string video =
        "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;"
        "*.TP;*.IFO;*.NSV;*.SWF;"
        "*.WEBM;*.OGV;*.M4V;*.MTS;*.M2TS;*.M2T;*.3G2;*.F4V;*.MPE;*.M1V;*.M2V;*.MPV;*.MJPG;*.MJPEG;*.GIF;*.DV;*.MXF;"
        "*.Y4M;*.DIVX;*.WTV;";
    const std::string audio =
        "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;"
        "*.AC3;*.DTS;"
        "*.OPUS;*.OGA;*.SPX;*.M4B;*.AIF;*.AIFF;*.AIFC;*.AU;*.CAF;*.AMR;*.EAC3;*.W64;*.RAM;*.WEBA;";
    // Plain joining works because the video list ends with ";". Without it the last video pattern
    // and the first audio one would fuse into "*.WTV*.MP3".
    const std::string all = video + audio;
    // The order is significant: the "*.*" entry has to stay last, because IsAcceptedSourceName
    // leaves out the last entry by position. New kinds go before it.
    const std::pair<const char *, std::string> table[] = {
        {QT_TRANSLATE_NOOP("TSourceFilters", "所有媒体文件"), all},
        {QT_TRANSLATE_NOOP("TSourceFilters", "所有支持的视频格式"), video},
        {QT_TRANSLATE_NOOP("TSourceFilters", "所有支持的音频格式"), audio},
        // Video, one entry per kind.
        {QT_TRANSLATE_NOOP("TSourceFilters", "AVI 文件 (*.avi)"), "*.avi"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MPEG4 文件 (*.mp4)"), "*.mp4"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MPEG 文件 (*.mpg,*.mpeg)"), "*.mpg;*.mpeg"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "3GP 文件 (*.3gp,*.3g2)"), "*.3gp;*.3g2"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Itunes 视频文件 (*.m4v)"), "*.m4v"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Windows媒体文件 (*.wmv,*.asf)"), "*.wmv;*.asf"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Real 媒体文件 (*.rm,*.rmvb)"), "*.rm;*.rmvb"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "VCD光盘文件 (*.dat)"), "*.dat"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Quick Time 文件 (*.mov)"), "*.mov"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Flash 视频文件 (*.flv)"), "*.flv"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Matroska 视频文件 (*.mkv)"), "*.mkv"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "WebM 视频文件 (*.webm)"), "*.webm"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Ogg 视频文件 (*.ogv,*.ogm)"), "*.ogv;*.ogm"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MJPEG 视频文件 (*.mjpg,*.mjpeg)"), "*.mjpg;*.mjpeg"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "GIF动画文件 (*.gif)"), "*.gif"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "H.264/MPEG4 AVC 视频文件 (*.mts,*.m2ts)"), "*.mts;*.m2ts"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "DVD视频文件 (*.vob)"), "*.vob"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MPEG-1 视频文件 (*.mpv)"), "*.mpv"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "视频传输文件 (*.ts)"), "*.ts"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "TP 视频文件 (*.tp)"), "*.tp"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Maceomeida Flash 文件 (*.swf)"), "*.swf"},
        // Sound.
        {QT_TRANSLATE_NOOP("TSourceFilters", "MP3 音频文件 (*.mp3)"), "*.mp3"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "高级音频编码文件 (*.aac)"), "*.aac"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "M4A 音频文件 (*.m4a,*.m4b)"), "*.m4a;*.m4b"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "FLAC 无损音频文件 (*.flac)"), "*.flac"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Opus 音频文件 (*.opus)"), "*.opus"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "WAV 音频文件 (*.wav,*.w64)"), "*.wav;*.w64"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "AIFF 音频文件 (*.aif,*.aiff)"), "*.aif;*.aiff;*.aifc"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Monkey's Audio 文件 (*.ape)"), "*.ape"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Ogg Vorbis Audio 文件 (*.ogg)"), "*.ogg"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Ogg 音频文件 (*.oga,*.ogg,*.spx)"), "*.oga;*.ogg;*.spx"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Windows Media 音频文件 (*.wma)"), "*.wma"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MusePack 音频文件(*.mpc)"), "*.mpc"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MPEG 音频文件(*.mpa)"), "*.mpa"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Matroska 音频文件 (*.mka)"), "*.mka"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "DTS 音频文件 (*.dts)"), "*.dts"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Audio Codec 3 文件 (*.ac3)"), "*.ac3"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "Real 音频文件 (*.ra,*.ram)"), "*.ra;*.ram"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "MPEG Layer II Compressed 音频文件 (*.mp2)"), "*.mp2"},
        {QT_TRANSLATE_NOOP("TSourceFilters", "所有文件 (*.*)"), "*.*"},
    };
    std::vector<TSourceFilter> list;
    for (const auto &[description, patterns] : table) list.push_back({description, SplitPatterns(patterns)});
    return list;
  }();
  return filters;
}

std::vector<std::string> DialogPatterns(const TSourceFilter &filter) {
  std::vector<std::string> patterns;
  std::set<std::string> seen;
  for (const std::string &pattern : filter.Patterns) {
    std::string upper = pattern;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The set drops a variant that was already given, keeping first-seen order: "*.avi" yields
    // "*.avi" and "*.AVI", while "*.*" has no letters and yields one pattern.
    for (const std::string &variant : {Lower(pattern), upper})
      if (seen.insert(variant).second) patterns.push_back(variant);
  }
  return patterns;
}

bool IsAcceptedSourceName(const std::string &fileName) {
  const std::string lowerName = Lower(fileName);
  const std::vector<TSourceFilter> &filters = SourceFilters();
  // Written as i + 1 < size so that the last entry is skipped and an empty list could not wrap the
  // unsigned count below zero.
  for (size_t i = 0; i + 1 < filters.size(); ++i)
    for (const std::string &pattern : filters[i].Patterns)
      if (MatchesPattern(lowerName, pattern)) return true;
  return false;
}

bool IsRegularFile(const std::string &path) {
  std::error_code error;
  // The error needs no test: a failed query gives a status that is not a regular file, so the
  // answer is false.
  return std::filesystem::is_regular_file(std::filesystem::status(path, error));
}

bool IsSpecialFile(const std::string &path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // An entry whose status cannot be read counts as not special, so a false here does not mean that
  // the path is a usable file.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

std::vector<TPickedSource> SelectNewSources(const std::vector<std::string> &picked,
                                            const std::function<bool(const std::string &)> &known,
                                            std::vector<std::string> *notRegular) {
  std::vector<TPickedSource> selected;
  std::set<std::string> seen;
  for (size_t k = 0; k < picked.size(); ++k) {
    const std::string &path = picked[k];
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // The status follows links, so a link to a folder is dropped like the folder and a dangling
    // link like a missing file.
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) continue;
    if (!std::filesystem::is_regular_file(status)) {
      // A special file named twice is reported once.
      if (notRegular && seen.insert(path).second) notRegular->push_back(path);
      continue;
    }
    // Paths are compared as text, so two spellings of one file count as two. `known` may be an
    // empty function, and it is asked only about a path's first occurrence.
    if (!seen.insert(path).second || (known && known(path))) continue;
    // The index counts the dropped entries too: for a folder, a.mp4, a.mp4 and b.mp4, the two rows
    // get 1 and 3.
    selected.push_back({static_cast<int>(k), path});
  }
  return selected;
}

TNamedPaths ExpandNamedPaths(const std::vector<std::string> &named) {
  TNamedPaths result;
  for (const std::string &path : named) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
      result.Missing.push_back(path);
      continue;
    }
    if (!std::filesystem::is_directory(status)) {
      if (std::filesystem::is_regular_file(status))
        result.Files.push_back(path);
      else
        result.NotRegular.push_back(path);
      continue;
    }
    // Collected per folder, so that sorting orders one folder's files among themselves while the
    // named paths keep their given order.
    std::vector<std::string> inside;
    // Links to folders are not followed, so a link back up cannot make the walk endless.
    std::filesystem::recursive_directory_iterator walk(path, std::filesystem::directory_options::skip_permission_denied,
                                                       error);
    // A failed start or step ends the walk, and the files found until then are kept. The type
    // query has its own error code, so one unreadable entry is passed over without stopping the
    // rest.
    for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
      std::error_code entryError;
      if (walk->is_regular_file(entryError)) inside.push_back(walk->path().string());
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(inside.begin(), inside.end());
    result.FromFolders.insert(inside.begin(), inside.end());
    result.Files.insert(result.Files.end(), inside.begin(), inside.end());
  }
  return result;
}

}  // namespace marvo
