/*
 * Turns the text of command-line style options into fields of the engine: times, time stamp
 * scales, stream and metadata maps, tags and video hooks. The map and scale parsers walk one
 * pointer through the text, reading a number, stepping over a separator and reading the next.
 * Malformed times, full tables and tags without a value separator raise FFmpegException. The
 * results are only stored here; a later Transcode checks the stream maps against the opened files
 * and applies the scales to packets.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "common/Format.h"
#include "common/Paths.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// Reads an integer as C's strtol with base 0 does ("0x" hexadecimal, leading 0 octal) and moves past it.
int ReadMapNumber(const char *&p) {
  // Text without a number gives 0 and leaves p where it was, so an absent field reads as 0 rather
  // than as an error.
  char *end = nullptr;
  const long value = std::strtol(p, &end, 0);
  p = end;
  return static_cast<int>(value);
}

// Steps over one separator character when there is one.
bool SkipSeparator(const char *&p) {
  if (*p == '\0') return false;
  ++p;
  return true;
}

}  // namespace

void TCustomFFmpeg::ParseTimeOption(const std::string &name, const std::string &value, bool duration,
                                    int64_t &microseconds) {
  int64_t parsed = 0;
  // The output argument is assigned only after a successful parse, so a failure leaves the
  // caller's value alone.
  if (av_parse_time(&parsed, value.c_str(), duration ? 1 : 0) < 0)
    throw FFmpegException(
        Format("Invalid %s specification for %s: %s", duration ? "duration" : "date", name.c_str(), value.c_str()));
  microseconds = parsed;
}

void TCustomFFmpeg::SetRecordingTime(int64_t microseconds) {
  // Whole milliseconds are kept: 1500999 becomes 1500 ms and is stored as 1500000. Anything under
  // 1000 microseconds counts as no limit and changes nothing.
  const int64_t ms = microseconds / 1000;
  if (ms <= 0) return;
  RecordingTime = ms * 1000;
  // The progress length is an Integer of milliseconds; a longer recording still records in full. An
  // input already opened may have less left to convert than the recording time.
  const int length = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  TotalOutputDuration = TotalOutputDuration > 0 ? std::min(TotalOutputDuration, length) : length;
}

void TCustomFFmpeg::SetTimeScale(const std::string &text) {
  const char *p = text.c_str();
  const int index = ReadMapNumber(p);
  SkipSeparator(p);
  const double scale = std::strtod(p, nullptr);
  if (index < 0 || index >= MaxStreams) throw FFmpegException(Format("stream index over MAX_STREAMS(%d)", MaxStreams));
  if (InputFileCount() >= MaxFiles) throw FFmpegException(Format("Too many input files (at most %d)", MaxFiles));
  // The input count is the index of the next file to be added, so this must run before that input
  // is opened. With one input present, "2:0.5" halves the time stamps of stream 2 in file 1. A
  // scale of 0 leaves them unscaled.
  InputTsScales[static_cast<size_t>(InputFileCount())][static_cast<size_t>(index)] = scale;
}

void TCustomFFmpeg::SetRecTimestamp(const std::string &name, const std::string &value) {
  int64_t microseconds = 0;
  ParseTimeOption(name, value, false, microseconds);
  RecTimestamp = std::llround(static_cast<double>(microseconds) / 1000000.0);
}

void TCustomFFmpeg::AddStreamMap(const std::string &text) {
  if (static_cast<int>(StreamMaps.size()) >= MaxStreamMaps)
    throw FFmpegException(Format("Too many stream maps (at most %d)", MaxStreamMaps));
  TStreamMap map;
  const char *p = text.c_str();
  map.FileIndex = ReadMapNumber(p);
  SkipSeparator(p);
  map.StreamIndex = ReadMapNumber(p);
  // Without a second pair the stream is its own sync source: "0:1" gives sync 0:1, while "0:1,0:2"
  // syncs to stream 2.
  if (SkipSeparator(p)) {
    map.SyncFileIndex = ReadMapNumber(p);
    SkipSeparator(p);
    map.SyncStreamIndex = ReadMapNumber(p);
  } else {
    map.SyncFileIndex = map.FileIndex;
    map.SyncStreamIndex = map.StreamIndex;
  }
  StreamMaps.push_back(map);
}

void TCustomFFmpeg::AddMetadataMap(const std::string &text) {
  if (static_cast<int>(MetadataMaps.size()) >= MaxMetadataMaps)
    throw FFmpegException(Format("Too many metadata maps (at most %d)", MaxMetadataMaps));
  TMetadataMap map;
  const char *p = text.c_str();
  map.OutFile = ReadMapNumber(p);
  SkipSeparator(p);
  map.InFile = ReadMapNumber(p);
  MetadataMaps.push_back(map);
}

void TCustomFFmpeg::AddMetadata(const std::string &keyValue) {
  const size_t equals = keyValue.find('=');
  if (equals == std::string::npos) throw FFmpegException("Missing =");
  // Splits at the first equals sign, so "title=a=b" stores the value "a=b".
  Metadata.push_back({keyValue.substr(0, equals), keyValue.substr(equals + 1)});
}

void TCustomFFmpeg::SetVStatsFile() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  VStatsFileName =
      Format("%svstats_%02d%02d%02d.log", ExecutableFolder().c_str(), local.tm_hour, local.tm_min, local.tm_sec);
}

void TCustomFFmpeg::AddVideoHook(const std::string &commandLine) {
  // One '|' anywhere makes it the only separator, which lets words contain spaces.
  const char separator = commandLine.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> words;
  size_t at = 0;
  while (at < commandLine.size()) {
    // Separators in a row count as one, as with strtok.
    if (commandLine[at] == separator) {
      ++at;
      continue;
    }
    size_t end = commandLine.find(separator, at);
    if (end == std::string::npos) end = commandLine.size();
    words.push_back(commandLine.substr(at, end - at));
    at = end;
  }
  if (static_cast<int>(words.size()) > MaxHookWords || AddHookPlugin(words) != HookOk)
    throw FFmpegException("Failed to add video hook function: " + commandLine);
  // Set only once the hook is accepted; stream setup refuses to copy video while it is on.
  UsingHooks = true;
}

}  // namespace marvo
