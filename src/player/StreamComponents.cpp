// Opening and closing one stream of a playback: its decoder, and the sound device or the decoder
// thread that feeds on it.

#include <mutex>
#include <system_error>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "medialib/LibraryLoader.h"
#include "medialib/SdlBinding.h"
#include "player/Playback.h"
#include "player/PlayerTexts.h"
#include "player/SubtitleFile.h"

namespace marvo {

using namespace player;

namespace {

constexpr int DeviceBufferSamples = 1024;

int64_t StreamDurationUs(const AVStream *stream) {
  if (stream->duration == AV_NOPTS_VALUE) return -1;
  return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
}

}  // namespace

bool TPlayback::PictureSizeUsable(const AVCodecContext &context) const {
  // A picture the libraries cannot hold (a 30000 x 30000 header) is refused here rather than by
  // every decode later.
  if (context.width > 0 || context.height > 0)
    return av_image_check_size(static_cast<unsigned>(context.width), static_cast<unsigned>(context.height), 0,
                               nullptr) >= 0;
  // A single picture whose size the analysis could not find will never be decoded: there is no
  // later picture to learn it from.
  return !FSinglePicture;
}

TCodecContextPtr TPlayback::OpenDecoder(AVStream *stream) {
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
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  } else {
    context->thread_count = 1;
  }
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

bool TPlayback::OpenAudioDevice(AVStream *stream) {
  const int channels = stream->codecpar->ch_layout.nb_channels;
  SDL_AudioSpec wanted{};
  wanted.freq = stream->codecpar->sample_rate;
  wanted.format = AUDIO_S16SYS;
  // More than two channels are mixed down to two by the resampler.
  wanted.channels = static_cast<Uint8>(channels == 1 || channels == 2 ? channels : 2);
  wanted.silence = 0;
  wanted.samples = DeviceBufferSamples;
  wanted.callback = AudioCallback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  FAudioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (FAudioDevice == 0) {
    Log(ltError, MsgOpenAudioFailed + SDLErrorText());
    return false;
  }
  FDeviceRate = obtained.freq;
  FDeviceChannels = obtained.channels;
  return true;
}

bool TPlayback::OpenStreamComponent(int index) {
  AVFormatContext *context = FFormat.get();
  if (index < 0 || index >= static_cast<int>(context->nb_streams)) return false;
  AVStream *stream = context->streams[index];
  TCodecContextPtr codec = OpenDecoder(stream);
  if (!codec) {
    Log(ltError, MsgCodecOpenFailed);
    return false;
  }
  const AVMediaType type = stream->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) {
    if (stream->codecpar->sample_rate <= 0 || stream->codecpar->ch_layout.nb_channels <= 0) {
      Log(ltError, MsgCodecOpenFailed);
      return false;
    }
    if (!OpenAudioDevice(stream)) return false;
  }
  stream->discard = AVDISCARD_DEFAULT;

  try {
    switch (type) {
      case AVMEDIA_TYPE_AUDIO:
        FAudioCodec = std::move(codec);
        FAudioTimeBase = stream->time_base;
        FAudioStream = index;
        FAudioDuration = StreamDurationUs(stream);
        FAudioFrame = MakeFrame();
        FAudioBufferSize = 0;
        FAudioReadIndex = 0;
        SDL_PauseAudioDevice(FAudioDevice, 0);
        break;
      case AVMEDIA_TYPE_VIDEO:
        FVideoCodec = std::move(codec);
        FVideoTimeBase = stream->time_base;
        FVideoTurn = TPictureTurn::OfStream(stream);
        FVideoStreamAspect = FVideoTurn.DisplayedSampleAspect(stream->sample_aspect_ratio);
        FVideoFrameRate = av_guess_frame_rate(context, stream, nullptr);
        FVideoWidth = FVideoTurn.DisplayedWidth(FVideoCodec->width, FVideoCodec->height);
        FVideoHeight = FVideoTurn.DisplayedHeight(FVideoCodec->width, FVideoCodec->height);
        FTiming.LastFrameDelay = 0.04;
        FTiming.FrameTimer = WallSeconds();
        FCurrentPtsTime = WallMicroseconds();
        FCoverPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        FVideoStream = index;
        FVideoThread = std::thread([this] { VideoThreadBody(); });
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (IsTextSubtitleCodec(codec->codec_id)) {
          if (!FTextSubtitles.Start(codec->subtitle_header, codec->subtitle_header_size)) {
            Log(ltError, MsgCodecOpenFailed);
            stream->discard = AVDISCARD_ALL;
            return false;
          }
        } else {
          FBitmapSubtitles = true;
        }
        FSubtitleCodec = std::move(codec);
        FSubtitleTimeBase = stream->time_base;
        FSubtitleStream = index;
        FSubtitleThread = std::thread([this] { SubtitleThreadBody(); });
        break;
      default:
        break;
    }
  } catch (const std::system_error &) {
    Log(ltError, MsgCreateThreadFailed);
    CloseStreamComponent(index);
    if (index == FVideoStream) FVideoStream = -1;
    if (index == FSubtitleStream) FSubtitleStream = -1;
    return false;
  }
  return true;
}

void TPlayback::CloseStreamComponent(int index) {
  if (!FFormat || index < 0 || index >= static_cast<int>(FFormat->nb_streams)) return;
  if (index == FAudioStream) {
    FAudioQueue.Abort();
    // Waits for a callback that is running; the callback's waits are all bounded.
    if (FAudioDevice != 0) SDL_CloseAudioDevice(FAudioDevice);
    FAudioDevice = 0;
    FAudioQueue.Flush();
    FResampler.reset();
    av_channel_layout_uninit(&FResamplerLayout);
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    FAudioCodec.reset();
  } else if (index == FVideoStream) {
    FVideoQueue.Abort();
    {
      std::lock_guard<std::mutex> lock(FPictureLock);
      FVideoAborted = true;
    }
    FPictureChanged.notify_all();
    if (FVideoThread.joinable()) FVideoThread.join();
    FVideoQueue.Flush();
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    FVideoCodec.reset();
  } else if (index == FSubtitleStream) {
    FSubtitleQueue.Abort();
    {
      std::lock_guard<std::mutex> lock(FSubtitleLock);
      FSubtitleStreamChanged = true;
    }
    FSubtitleChanged.notify_all();
    if (FSubtitleThread.joinable()) FSubtitleThread.join();
    FSubtitleQueue.Flush();
    FreeQueuedSubtitles();
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    FSubtitleCodec.reset();
  }
  // The stream indexes stay as they are: what was played is still asked about until the playback
  // is gone.
  FFormat->streams[index]->discard = AVDISCARD_ALL;
}

}  // namespace marvo
