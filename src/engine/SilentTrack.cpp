/*
 * Keeps a silent audio track level with the encoded picture track of the same file and source.
 * Each call of FeedSilence converts the picture's position into audio samples and sends frames of
 * silence until the track's own SyncPosition, counted in samples, gets there. A remainder shorter
 * than a frame waits for a later call, so a final call with `last` set is needed to write it.
 */
#include "engine/SilentTrack.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/TranscodeInternal.h"
#include "medialib/AvPtr.h"

namespace marvo {

namespace {

// The muxers that refuse to write a file with a picture and no sound.
constexpr const char *NeedSoundTrack[] = {"psp"};

// The encoded picture stream of the silent track's file, fed by the same source.
const TOutputStreamState *PictureOf(const TTranscodeTables &t, const TOutputStreamState &ost) {
  for (const TOutputStreamState &other : t.OutputStreams)
    if (other.FileIndex == ost.FileIndex && other.SourceIndex == ost.SourceIndex && other.EncodingNeeded &&
        other.Encoder->codec_type == AVMEDIA_TYPE_VIDEO)
      return &other;
  return nullptr;
}

// One encoder frame of silence, made once and only read from then on.
AVFrame *SilentFrame(TOutputStreamState &ost, int samples) {
  TFramePtr &frame = ost.AudioPath.EncoderFrame;
  // The cached frame is reused while it is long enough; one shortened for the track's end is
  // replaced.
  if (frame && frame->nb_samples >= samples) return frame.get();
  const AVCodecContext *enc = ost.Encoder;
  TFramePtr made = MakeFrame();
  if (!made) return nullptr;
  made->format = enc->sample_fmt;
  made->sample_rate = enc->sample_rate;
  made->nb_samples = samples;
  if (av_channel_layout_copy(&made->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(made.get(), 0) < 0)
    return nullptr;
  // Silence is not zero bytes in every sample format (unsigned 8-bit rests at 0x80), so the
  // library fills it.
  av_samples_set_silence(made->extended_data, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
  frame = std::move(made);
  return frame.get();
}

}  // namespace

bool FormatNeedsSoundTrack(const AVOutputFormat *format) {
  if (!format || !format->name) return false;
  for (const char *name : NeedSoundTrack)
    if (std::strcmp(format->name, name) == 0) return true;
  return false;
}

void FeedSilence(TCustomFFmpeg &engine, TOutputStreamState &ost, bool last) {
  if (!engine.RunTables) return;
  const TOutputStreamState *picture = PictureOf(*engine.RunTables, ost);
  AVCodecContext *enc = ost.Encoder;
  if (!picture || enc->sample_rate <= 0) return;
  const AVRational sampleBase = {1, enc->sample_rate};
  const int64_t end = av_rescale_q(picture->SyncPosition, picture->Encoder->time_base, sampleBase);
  const bool anySize =
      enc->codec && (enc->codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME));
  // Encoders without a fixed frame size, such as PCM, report 0 or 1 here and get 1024.
  const int frameSize = enc->frame_size > 1 ? enc->frame_size : 1024;
  TOutputFile &file = engine.OutputFiles[ost.FileIndex];
  while (ost.SyncPosition < end) {
    int samples = static_cast<int>(std::min<int64_t>(frameSize, end - ost.SyncPosition));
    if (samples < frameSize) {
      // At 48000 Hz, 0.4 s of picture is 19200 samples: 18 frames of 1024 and 768 left over. The
      // last call sends 768, or a full 1024 if the encoder cannot take a short frame.
      if (!last) break;
      if (!anySize) samples = frameSize;
    }
    // Asks for a full frame even when fewer samples are sent, so the buffer covers either length.
    AVFrame *frame = SilentFrame(ost, frameSize);
    if (!frame) throw FFmpegException("Audio encoding failed");
    frame->nb_samples = samples;
    frame->pts = av_rescale_q(ost.SyncPosition, sampleBase, enc->time_base);
    engine.EmitFrame(file, ost, frame);
    ost.SyncPosition += samples;
  }
}

}  // namespace marvo
