// Opening and closing one stream of a playback: its decoder, and the sound device or the decoder
// thread that feeds on it.

#include <mutex>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "player/Playback.h"
#include "player/PlaybackReader.h"
#include "player/PlayerTexts.h"
#include "player/SubtitleFile.h"

namespace marvo {

using namespace player;

namespace {

int64_t StreamDurationUs(const AVStream *stream) {
  if (stream->duration == AV_NOPTS_VALUE) return -1;
  return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
}

}  // namespace

bool TPlaybackReader::PictureSizeUsable(const AVCodecContext &context) const {
  // A picture the libraries cannot hold (a 30000 x 30000 header) is refused here rather than by
  // every decode later.
  if (context.width > 0 || context.height > 0)
    return av_image_check_size(static_cast<unsigned>(context.width), static_cast<unsigned>(context.height), 0,
                               nullptr) >= 0;
  // A single picture whose size the analysis could not find will never be decoded: there is no
  // later picture to learn it from.
  return !FSinglePicture;
}

TCodecContextPtr TPlaybackReader::OpenDecoder(AVStream *stream) {
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  TCodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
  if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !PictureSizeUsable(*context)) return nullptr;
  context->pkt_timebase = stream->time_base;
  context->workaround_bugs = FF_BUG_AUTODETECT;
  context->lowres = 0;
  context->idct_algo = FF_IDCT_AUTO;
  context->skip_frame = AVDISCARD_DEFAULT;
  context->skip_idct = AVDISCARD_DEFAULT;
  context->skip_loop_filter = AVDISCARD_DEFAULT;
  context->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
  // Pictures of today's phones (4K HEVC) need every core: the codec's own frame and slice threads,
  // as many as the machine has (0 = the library's choice).
  if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    context->opaque = FLinks.Video.LibraryErrorToken();
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  } else {
    context->thread_count = 1;
  }
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

bool TPlaybackReader::OpenStreamComponent(int index) {
  AVFormatContext *context = FFormat.get();
  if (index < 0 || index >= static_cast<int>(context->nb_streams)) return false;
  AVStream *stream = context->streams[index];
  TCodecContextPtr codec = OpenDecoder(stream);
  if (!codec) {
    Log(ltError, MsgCodecOpenFailed);
    return false;
  }
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      if (stream->codecpar->sample_rate <= 0 || stream->codecpar->ch_layout.nb_channels <= 0) {
        Log(ltError, MsgCodecOpenFailed);
        return false;
      }
      if (!FAudio.OpenDevice(*stream)) return false;
      if (FAudio.Silent())
        Tell(Format(MsgPlayingWithoutSound, FSettings.FileName.c_str(), FAudio.DeviceError().c_str()), false);
      stream->discard = AVDISCARD_DEFAULT;
      FAudioStream = index;
      FAudioDuration = StreamDurationUs(stream);
      FAudio.Start(std::move(codec), stream->time_base, FShowWaveform);
      return true;
    case AVMEDIA_TYPE_VIDEO:
      FLinks.VideoStarting();
      stream->discard = AVDISCARD_DEFAULT;
      if (!FVideo.Start(std::move(codec), *context, *stream, HasAudio())) break;
      FVideoStream = index;
      return true;
    case AVMEDIA_TYPE_SUBTITLE:
      stream->discard = AVDISCARD_DEFAULT;
      if (!FSubtitles.Start(std::move(codec), stream->time_base)) break;
      FSubtitleStream = index;
      return true;
    default:
      return false;
  }
  Log(ltError, MsgCreateThreadFailed);
  stream->discard = AVDISCARD_ALL;
  return false;
}

void TPlaybackReader::CloseStreamComponent(int index) {
  if (!FFormat || index < 0 || index >= static_cast<int>(FFormat->nb_streams)) return;
  if (index == FAudioStream)
    FAudio.Close();
  else if (index == FVideoStream)
    FVideo.Close();
  else if (index == FSubtitleStream)
    FSubtitles.Close();
  // The stream indexes stay as they are: what was played is still asked about until the playback
  // is gone.
  FFormat->streams[index]->discard = AVDISCARD_ALL;
}

void TPlaybackReader::OpenSubtitleFile() {
  const std::string path = FindSubtitleFile(FSettings.FileName);
  if (path.empty()) return;
  std::string reason;
  // The side file counts from the start of the video, the pictures from the container's clock.
  if (!FSubtitles.LoadFile(path, FStartTime / 1000, reason)) Tell(reason);
}

}  // namespace marvo
