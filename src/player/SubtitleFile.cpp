/*
 * Turns decoded text subtitles into timed libass events and finds and loads the subtitle file that
 * lies beside a video. LoadSubtitleFile first reads the bytes whole to judge text and character
 * set, then lets libavformat open the same path again and decodes it packet by packet. Each
 * decoded subtitle passes through AddTextSubtitle, which works out start and length in
 * milliseconds.
 */
#include "player/SubtitleFile.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/Format.h"
#include "medialib/AvPtr.h"
#include "medialib/LibraryLoader.h"
#include "player/PlayerTexts.h"
#include "player/SubtitleCharset.h"

namespace marvo {

using namespace player;

namespace {

// A subtitle whose end the file does not give stays this long.
constexpr int64_t UnknownLengthMs = 5000;

bool IsRegularFile(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Subtitle files are small; a file this large is something else.
constexpr off_t LargestSubtitleFile = 32 * 1024 * 1024;

// The size is checked before anything is read, so a huge file costs no memory. A file of exactly
// 32 MiB still passes.
bool ReadWhole(const std::string &path, std::string &bytes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || info.st_size > LargestSubtitleFile) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Searching for a dot or a slash together finds whichever comes last, so a dot in a directory name
// does not count: "/a.b/movie" gives "". Only ASCII letters are lowered, whatever the locale.
std::string LowerExtension(const std::string &path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return "";
  std::string extension = path.substr(dot + 1);
  for (char &c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

// avsubtitle_free releases the rectangles a subtitle holds but not the struct itself, hence the
// delete after it.
struct TSubtitleFree {
  void operator()(AVSubtitle *subtitle) const {
    avsubtitle_free(subtitle);
    delete subtitle;
  }
};

}  // namespace

bool IsTextSubtitleCodec(AVCodecID id) {
  const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
  return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
}

void AddTextSubtitle(TTextSubtitles &subtitles, const AVSubtitle &subtitle, const AVPacket &packet, AVRational timeBase,
                     int64_t offsetMs) {
  // Without a time the line has no place on the time line, so it is dropped.
  if (packet.pts == AV_NOPTS_VALUE) return;
  const AVRational milliseconds{1, 1000};
  // With a time base of 1/1000, pts 12000, offset 500 and start_display_time 0, the line starts at
  // 12500 ms.
  const int64_t startMs =
      av_rescale_q(packet.pts, timeBase, milliseconds) + offsetMs + static_cast<int64_t>(subtitle.start_display_time);
  // The subtitle's own end wins, then the packet's duration, then the fixed length. An end of 0
  // with a duration of 2500 ms gives 2500; with no duration either it gives 5000. UINT32_MAX
  // stands for an end that is not known.
  int64_t lengthMs = UnknownLengthMs;
  if (subtitle.end_display_time > subtitle.start_display_time && subtitle.end_display_time != UINT32_MAX)
    lengthMs = static_cast<int64_t>(subtitle.end_display_time - subtitle.start_display_time);
  else if (packet.duration > 0)
    lengthMs = av_rescale_q(packet.duration, timeBase, milliseconds);
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect *rect = subtitle.rects[i];
    if (rect->type == SUBTITLE_ASS && rect->ass) subtitles.AddEvent(rect->ass, startMs, lengthMs);
  }
}

std::string FindSubtitleFile(const std::string &videoFile) {
  const size_t slash = videoFile.find_last_of('/');
  const size_t dot = videoFile.find_last_of('.');
  // A dot counts only after the last slash: "/v/movie.mkv" becomes "/v/movie", while "/v.1/movie"
  // stays whole.
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? videoFile.substr(0, dot) : videoFile;
  // The order is the preference: an .srt is taken before an .ass of the same name. The comparison
  // with videoFile keeps a file from being found as its own subtitle.
  for (const char *extension : {".srt", ".ass", ".ssa", ".SRT", ".ASS", ".SSA"}) {
    const std::string candidate = stem + extension;
    if (candidate != videoFile && IsRegularFile(candidate)) return candidate;
  }
  return "";
}

bool LoadSubtitleFile(const std::string &path, int64_t offsetMs, TTextSubtitles &subtitles, std::string &reason) {
  // Set before the first check so that every early return carries it; only success clears it.
  reason = Format(MsgSubtitleFileNotText, path.c_str());
  std::string bytes;
  if (!ReadWhole(path, bytes) || !LooksLikeSubtitleText(bytes)) return false;
  const std::string charset = SubtitleCharset(bytes);
  // The extension names the format: a renamed file is not guessed at.
  const AVInputFormat *format = av_find_input_format(LowerExtension(path) == "srt" ? "srt" : "ass");
  AVFormatContext *opened = nullptr;
  if (!format || avformat_open_input(&opened, path.c_str(), format, nullptr) < 0) return false;
  // Ownership is taken only now because avformat_open_input frees its context itself when it
  // fails.
  const TInputFormatPtr context(opened);
  const int index = av_find_best_stream(opened, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  if (index < 0) return false;
  const AVStream *stream = opened->streams[index];
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec || !IsTextSubtitleCodec(codec->id)) return false;
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return false;
  // The decoder needs the time base to convert the packets' times and durations.
  decoder->pkt_timebase = stream->time_base;
  // The decoders take UTF-8 only, unless told the file's own character set.
  if (!charset.empty()) decoder->sub_charenc = av_strdup(charset.c_str());
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
  }
  // This has to follow avcodec_open2, since the decoder writes its ASS header while opening. It
  // must also precede the read loop, as AddEvent drops lines while no track exists.
  if (!subtitles.Start(decoder->subtitle_header, decoder->subtitle_header_size)) return false;

  TPacketPtr packet = MakePacket();
  while (av_read_frame(opened, packet.get()) >= 0) {
    if (packet->stream_index == index) {
      // A fresh zeroed subtitle for each packet, freed at the end of the turn whether or not the
      // decoder produced anything.
      std::unique_ptr<AVSubtitle, TSubtitleFree> subtitle(new AVSubtitle{});
      int got = 0;
      if (avcodec_decode_subtitle2(decoder.get(), subtitle.get(), &got, packet.get()) >= 0 && got)
        AddTextSubtitle(subtitles, *subtitle, *packet, stream->time_base, offsetMs);
    }
    // Packets of other streams are released here too, before the next read reuses the packet.
    av_packet_unref(packet.get());
  }
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    // Reset by hand so that the decoder closes while the library lock is held, not later when the
    // function's locals go.
    decoder.reset();
  }
  // A file that opens and decodes but yields no line counts as a failure, and the reason set at
  // the top stands.
  if (subtitles.EventCount() == 0) return false;
  reason.clear();
  return true;
}

}  // namespace marvo
