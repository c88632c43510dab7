// The read thread: opens the file, chooses and opens the streams, then demultiplexes into the packet
// queues, carrying out seeks and pauses, until the playback closes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "medialib/MediaTexts.h"
#include "player/Playback.h"
#include "player/PlaybackReader.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr int64_t AudioQueueLimit = 81920;
constexpr int64_t VideoQueueLimit = 1310720;
constexpr int64_t ScrubIntervalUs = 100000;
constexpr int64_t ScrubPictureWaitUs = 1000000;
constexpr int64_t TotalQueueLimit = 16 * 1024 * 1024;
constexpr auto FullQueueSleep = std::chrono::milliseconds(10);
constexpr auto EndOfFileSleep = std::chrono::milliseconds(10);
constexpr auto ReadErrorSleep = std::chrono::milliseconds(100);
constexpr auto AbortPollInterval = std::chrono::milliseconds(10);

}  // namespace

TPlaybackReader::TPlaybackReader(TReaderLinks links)
    : FLinks(std::move(links)),
      FSettings(FLinks.Settings),
      FCallbacks(FLinks.Callbacks),
      FAudio(FLinks.Audio),
      FVideo(FLinks.Video),
      FSubtitles(FLinks.Subtitles) {}

TPlaybackReader::~TPlaybackReader() {
  Close();
}

bool TPlaybackReader::Start() {
  try {
    FThread = std::thread([this] { ThreadBody(); });
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

int TPlaybackReader::OpenStatus() const {
  std::lock_guard<std::mutex> lock(FStatusLock);
  return FOpenStatus;
}

void TPlaybackReader::SetOpenStatus(int status) {
  {
    std::lock_guard<std::mutex> lock(FStatusLock);
    FOpenStatus = status;
  }
  FStatusChanged.notify_all();
}

void TPlaybackReader::Close() {
  FAbortRequest = true;
  if (!FThread.joinable()) return;
  // An open can block inside the kernel where no interrupt callback is asked (a FIFO without a
  // writer); keep nudging it until the read thread has let go of the file.
  std::unique_lock<std::mutex> lock(FStatusLock);
  while (!FReadThreadDone) {
    lock.unlock();
    WakeBlockedOpen();
    lock.lock();
    FStatusChanged.wait_for(lock, AbortPollInterval, [this] { return FReadThreadDone; });
  }
  lock.unlock();
  FThread.join();
}

void TPlaybackReader::RequestSeek(int64_t positionUs, bool exact) {
  std::lock_guard<std::mutex> lock(FSeekLock);
  FSeekPosition = positionUs;
  FSeekExact = exact;
  FSeekRequest = true;
  FSeekPending = true;
}

int TPlaybackReader::InterruptCallback(void *opaque) {
  return static_cast<const TPlaybackReader *>(opaque)->FAbortRequest.load() ? 1 : 0;
}

void TPlaybackReader::WakeBlockedOpen() {
  // A reader blocked in opening a FIFO returns once a writer has come and gone; it then sees an
  // empty file, or the abort through the interrupt callback.
  struct stat info;
  if (stat(FSettings.FileName.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  const int fd = open(FSettings.FileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

void TPlaybackReader::TellPictureName(const std::string &kind) const {
  // The libraries knew the picture by its content; a user who wonders why "clip.mp4" shows one
  // still picture learns what it really is.
  std::string extension;
  const std::string &fileName = FSettings.FileName;
  const size_t dot = fileName.find_last_of("./");
  if (dot != std::string::npos && fileName[dot] == '.') extension = fileName.substr(dot + 1);
  for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string names = kind == "jpeg" ? "jpeg,jpg,jpe,jfif" : kind == "tiff" ? "tiff,tif" : kind;
  if (!extension.empty() && ("," + names + ",").find("," + extension + ",") != std::string::npos) return;
  std::string upper = kind;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Tell(Format(MsgPictureUnderOtherName, fileName.c_str(), upper.c_str()), false);
}

void TPlaybackReader::ThreadBody() {
  const bool opened = OpenInput();
  if (opened) {
    SetOpenStatus(1);
    if (FCallbacks.OpenSettled) FCallbacks.OpenSettled();
    ReadLoop();
  }
  CloseStreamComponent(FAudioStream);
  CloseStreamComponent(FVideoStream);
  CloseStreamComponent(FSubtitleStream);
  FFormat.reset();
  {
    std::lock_guard<std::mutex> lock(FStatusLock);
    if (!opened) FOpenStatus = -1;
    FReadThreadDone = true;
  }
  FStatusChanged.notify_all();
  if (!opened && FCallbacks.OpenSettled) FCallbacks.OpenSettled();
}

bool TPlaybackReader::OpenInput() {
  const std::string &fileName = FSettings.FileName;
  AVFormatContext *context = avformat_alloc_context();
  if (!context) {
    FCallbacks.OpenError(OpenErrorText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  // Each playback answers for its own blocking I/O, so two players never stop each other's reads.
  context->interrupt_callback.callback = InterruptCallback;
  context->interrupt_callback.opaque = this;
  TDictionary options;
  if (FSettings.FrameWidth > 0 && FSettings.FrameHeight > 0)
    options.Set("video_size", Format("%dx%d", FSettings.FrameWidth, FSettings.FrameHeight).c_str());
  const int result = avformat_open_input(&context, fileName.c_str(), nullptr, options.Get());
  if (result < 0) {
    // Reopening to tell a broken header from an unknown format would block on a FIFO again.
    const int code = FAbortRequest ? result : ClassifyOpenError(fileName, result, false);
    FCallbacks.OpenError(OpenErrorText(fileName, code));
    return false;
  }
  FFormat.reset(context);

  int analysed;
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    analysed = avformat_find_stream_info(context, nullptr);
  }
  if (analysed < 0 || FAbortRequest) {
    FCallbacks.OpenError(Format(MsgCouldNotFindCodecPars, fileName.c_str()));
    return false;
  }
  FDescription = SnapshotContext(*context);
  if (!FDescription) {
    FCallbacks.OpenError(OpenErrorText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  if (context->pb) context->pb->eof_reached = 0;
  const std::string formatName = context->iformat ? context->iformat->name : "";
  // The picture formats ("png_pipe", "jpeg_pipe", ...) hold one picture each, as does "image2"
  // opened by a plain name; "image2pipe" may carry many.
  const bool pictureFormat = formatName.size() > 5 && formatName.compare(formatName.size() - 5, 5, "_pipe") == 0;
  FStillImage = formatName == "image2" || pictureFormat;
  if (pictureFormat) TellPictureName(formatName.substr(0, formatName.size() - 5));
  FSinglePicture = FStillImage || formatName == "image2pipe";
  FStartTime = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
  FDuration = context->duration != AV_NOPTS_VALUE ? context->duration : -1;

  ChooseAndOpenStreams();
  if (FVideoStream < 0 && FAudioStream < 0) {
    FCallbacks.OpenError(Format(MsgNoStreamToPlay, fileName.c_str()));
    return false;
  }
  return true;
}

void TPlaybackReader::ChooseAndOpenStreams() {
  AVFormatContext *context = FFormat.get();
  int audioChoice = -1, videoChoice = -1, subtitleChoice = -1;
  int wantedAudio = FSettings.WantedAudio;
  int wantedVideo = FSettings.WantedVideo;
  int wantedSubtitle = FSettings.WantedSubtitle;
  const bool noVideo = FSettings.DisableVideo || FSettings.DisableDisplay;
  // Each kind counts only its own streams, so a subtitle stream before the video changes nothing.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream *stream = context->streams[i];
    stream->discard = AVDISCARD_ALL;
    switch (stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        if (wantedAudio-- >= 0 && !FSettings.DisableAudio) audioChoice = static_cast<int>(i);
        break;
      case AVMEDIA_TYPE_VIDEO:
        if (wantedVideo-- >= 0 && !noVideo) videoChoice = static_cast<int>(i);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (wantedSubtitle-- >= 0 && !noVideo) subtitleChoice = static_cast<int>(i);
        break;
      default:
        break;
    }
  }
  // Decided before the sound starts: the audio callback feeds the waveform.
  FShowWaveform = videoChoice < 0 && !FSettings.DisableDisplay;
  if (audioChoice >= 0) OpenStreamComponent(audioChoice);
  if (videoChoice >= 0) OpenStreamComponent(videoChoice);
  if (subtitleChoice >= 0 && FVideoStream >= 0) OpenStreamComponent(subtitleChoice);
  // A file of its own beside the video serves a video that brings no subtitles.
  if (FVideoStream >= 0 && FSubtitleStream < 0 && !HasCoverPicture() && !FSinglePicture && !noVideo &&
      FSettings.WantedSubtitle >= 0)
    OpenSubtitleFile();
}

void TPlaybackReader::ReadLoop() {
  AVFormatContext *context = FFormat.get();
  TPacketPtr packet = MakePacket();
  bool lastPaused = false;
  while (!FAbortRequest) {
    const bool paused = FLinks.Paused.load();
    if (paused != lastPaused) {
      lastPaused = paused;
      if (paused)
        av_read_pause(context);
      else
        av_read_play(context);
    }
    if (FSeekPending && SeekMayStart()) DoSeek();

    if (QueuesFull()) {
      std::this_thread::sleep_for(FullQueueSleep);
      continue;
    }
    // At the end the playback lives on, so that a seek plays again.
    if (FEndQueued) {
      std::this_thread::sleep_for(EndOfFileSleep);
      continue;
    }

    const int result = av_read_frame(context, packet.get());
    if (result < 0) {
      if (!FStillImage && !FEndReported) {
        FEndReported = true;
        Log(ltError, Format(MsgErrorOrEndOfFile, FSettings.FileName.c_str()));
      }
      if (result == AVERROR_EOF || (context->pb && avio_feof(context->pb) && !context->pb->error)) {
        QueueEndOfInput();
        continue;
      }
      if (context->pb && context->pb->error) break;
      std::this_thread::sleep_for(ReadErrorSleep);
      continue;
    }
    if (packet->stream_index == FAudioStream)
      FAudio.Queue().Put(packet.get());
    else if (packet->stream_index == FVideoStream)
      FVideo.Queue().Put(packet.get());
    else if (packet->stream_index == FSubtitleStream)
      FSubtitles.Queue().Put(packet.get());
    else
      av_packet_unref(packet.get());
  }
  // The file stays open until the playback closes: the threads may still be using its streams.
  while (!FAbortRequest) std::this_thread::sleep_for(ReadErrorSleep);
}

bool TPlaybackReader::QueuesFull() const {
  // Reading stops only when the sound and the pictures both have enough: a queue of large pictures
  // must never hold back the sound (nor the other way round). Subtitles are sparse and wait for
  // neither; the total bounds the memory either way.
  const int64_t audio = FAudio.Queue().ByteSize(), video = FVideo.Queue().ByteSize(),
                subtitle = FSubtitles.Queue().ByteSize();
  if (audio + video + subtitle > TotalQueueLimit) return true;
  const bool audioFull = FAudioStream < 0 || audio > AudioQueueLimit;
  const bool videoFull = FVideoStream < 0 || HasCoverPicture() || video > VideoQueueLimit;
  return audioFull && videoFull;
}

void TPlaybackReader::QueueEndOfInput() {
  // Decoders that hold pictures or samples back hand them out when drained.
  if (FVideoStream >= 0) FVideo.Queue().PutMarker(TQueueEntryKind::Drain);
  if (FAudioStream >= 0) FAudio.Queue().PutMarker(TQueueEntryKind::Drain);
  FEndQueued = true;
  FInputEnded = true;
}

bool TPlaybackReader::SeekMayStart() const {
  {
    std::lock_guard<std::mutex> lock(FSeekLock);
    if (FSeekExact) return true;
  }
  const int64_t since = WallMicroseconds() - FLastScrubAt;
  if (since < ScrubIntervalUs) return false;
  // The previous key-frame seek is still looking for its picture: a newer one would only restart
  // that work. A picture that never comes (the end of a file) holds the next seek back only so long.
  return !FVideo.SeekPictureWanted() || since >= ScrubPictureWaitUs;
}

void TPlaybackReader::DoSeek() {
  AVFormatContext *context = FFormat.get();
  int64_t position;
  bool exact;
  {
    std::lock_guard<std::mutex> lock(FSeekLock);
    position = FSeekPosition;
    exact = FSeekExact;
    FSeekRequest = false;
    FSeekPending = false;
  }
  // A cover picture has one packet and no times to seek by; the library queues it again after
  // any seek.
  const int videoTarget = HasCoverPicture() ? -1 : FVideoStream;
  int target = videoTarget >= 0 ? videoTarget : FAudioStream >= 0 ? FAudioStream : FSubtitleStream;
  int64_t timestamp = position;
  if (target >= 0) timestamp = av_rescale_q(position, AV_TIME_BASE_Q, context->streams[target]->time_base);
  // Exact: from the key frame at or before the position, decoding up to it. Scrubbing: the nearest
  // key frame on either side.
  int result = avformat_seek_file(context, target, INT64_MIN, timestamp, exact ? timestamp : INT64_MAX, 0);
  // No key frame where asked (a seek to the very end): take the last one before it.
  if (result < 0) result = av_seek_frame(context, target, timestamp, AVSEEK_FLAG_BACKWARD);
  if (result < 0) {
    Log(ltError, Format(MsgErrorWhileSeeking, FSettings.FileName.c_str()));
  } else {
    FLinks.ShowFrom = exact && target == videoTarget ? static_cast<double>(position) / AV_TIME_BASE : 0.0;
    if (!exact) FLastScrubAt = WallMicroseconds();
    if (FVideoStream >= 0) ++FLinks.SeekSerial;
    if (FAudioStream >= 0) FAudio.Flush();
    if (FSubtitleStream >= 0) FSubtitles.Flush();
    if (FVideoStream >= 0) FVideo.Flush();
    FEndQueued = false;
    FInputEnded = false;
  }
  FEndReported = false;
}

}  // namespace marvo
