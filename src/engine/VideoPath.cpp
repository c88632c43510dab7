#include <algorithm>
#include <cmath>

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"
#include "engine/PictureGeometry.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

namespace {

// How many times the picture is emitted (0 = dropped) under the synchronisation rule; may move
// the stream's clock for variable-rate outputs.
int CopiesToEmit(TCustomFFmpeg &engine, const TOutputFile &file, TOutputStreamState &ost, double inputSeconds) {
  const AVCodecContext *enc = ost.Encoder;
  const double tb = av_q2d(enc->time_base);
  const int method = engine.VideoSyncMethod;
  const double inputPosition = inputSeconds / tb;
  if (!(method > 0 || (method != 0 && tb > 0.001))) {
    ost.SyncPosition = std::llrint(inputPosition);
    return 1;
  }
  int copies = 1;
  const double behind = inputPosition - static_cast<double>(ost.SyncPosition);
  const bool variableRate = method == 2 || (method < 0 && (file.Context->oformat->flags & AVFMT_VARIABLE_FPS) != 0);
  if (behind < -1.1) {
    copies = 0;
  } else if (variableRate) {
    if (behind <= -0.6)
      copies = 0;
    else if (behind > 0.6)
      ost.SyncPosition = std::llrint(inputPosition);
  } else if (behind > 1.1) {
    copies = static_cast<int>(std::min<long long>(std::llrint(behind), INT32_MAX));
  }
  if (copies == 0) {
    ++engine.DropFrames;
    if (engine.Verbose > 2) engine.Log(1, "*** drop!");
  } else if (copies > 1) {
    engine.DupFrames += copies - 1;
    if (engine.Verbose > 2) engine.Log(1, Format("*** %d dup!", copies - 1));
  }
  return copies;
}

// The setup sized the crop, the scaler and the pad for the pictures the stream announced (with
// filters: for what the filter graph gives). A stream that changes its picture size or format on the
// way would make them read and write outside the pictures; such a picture is first converted back
// to the announced geometry. nullptr when no conversion exists.
const AVFrame *ConformedPicture(TOutputStreamState &ost, const TInputStreamState &ist, bool filters,
                                const AVFrame *picture) {
  const AVCodecContext *enc = ost.Encoder;
  const AVCodecParameters *par = ist.Stream->codecpar;
  const TPictureTurn &turn = ist.Upright.Turn;
  const int width = filters ? enc->width - ost.PadLeft - ost.PadRight : turn.DisplayedWidth(par->width, par->height);
  const int height = filters ? enc->height - ost.PadTop - ost.PadBottom : turn.DisplayedHeight(par->width, par->height);
  // A stream that did not name its pixel format keeps the one it decodes to.
  const AVPixelFormat format = filters            ? enc->pix_fmt
                               : par->format >= 0 ? static_cast<AVPixelFormat>(par->format)
                                                  : static_cast<AVPixelFormat>(picture->format);
  if (picture->width == width && picture->height == height && picture->format == format) return picture;
  TVideoPathState &state = ost.VideoPath;
  state.ConformScaler.reset(sws_getCachedContext(state.ConformScaler.release(), picture->width, picture->height,
                                                 static_cast<AVPixelFormat>(picture->format), width, height, format,
                                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!state.ConformScaler) return nullptr;
  AVFrame *conformed = state.Conformed.get();
  if (!conformed || conformed->width != width || conformed->height != height || conformed->format != format) {
    state.Conformed = MakePicture(format, width, height);
    conformed = state.Conformed.get();
    if (!conformed) return nullptr;
  } else if (!MakeWritableForOverwrite(conformed)) {
    return nullptr;
  }
  sws_scale(state.ConformScaler.get(), picture->data, picture->linesize, 0, picture->height, conformed->data,
            conformed->linesize);
  return conformed;
}

// How many frames of the time base start before `microseconds`.
int64_t FramesWithin(int64_t microseconds, AVRational timeBase) {
  return av_rescale_rnd(microseconds, timeBase.den, static_cast<int64_t>(timeBase.num) * 1000000, AV_ROUND_UP);
}

}  // namespace

double TCustomFFmpeg::InputSyncSeconds(const TOutputStreamState &ost) const {
  return static_cast<double>(ost.SyncInput->Pts - ost.SyncInput->Origin) / 1000000.0;
}

void TCustomFFmpeg::EncodeVideoFrame(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist,
                                     AVFrame *picture) {
  AVCodecContext *enc = ost.Encoder;
  // A stream that has all its pictures takes no more: the pictures the decoder still gives after
  // the limit would count as duplicates or drops of an output that has ended.
  if (ost.ReachedLimit || ost.FrameNumber >= MaxFrames[fkVideo]) return;
  int copies = CopiesToEmit(*this, file, ost, InputSyncSeconds(ost));
  copies = std::min(copies, MaxFrames[fkVideo] - ost.FrameNumber);
  // A picture repeated over a time-stamp gap must not carry the output past the recording time.
  if (ist.RecordingEnd != INT64_MAX) {
    const int64_t room = FramesWithin(ist.RecordingEnd, enc->time_base) - ost.SyncPosition;
    if (room <= copies) ost.ReachedLimit = true;
    copies = static_cast<int>(std::clamp<int64_t>(room, 0, copies));
  }
  if (copies <= 0) return;

  // Geometry. The formatted picture is the decoded (or filtered) picture, or a crop view into it;
  // the final picture is what the encoder gets.
  const bool filters = VideoFiltersEnabled && ist.FilterSink != nullptr;
  const AVFrame *source = ConformedPicture(ost, ist, filters, picture);
  if (!source) throw FFmpegException("Cannot get resampling context");
  const AVPixelFormat decodedFormat = static_cast<AVPixelFormat>(source->format);
  const TPictureView decoded = PictureViewOf(*source);
  TPictureView formatted = decoded;
  if (!filters && ost.VideoCrop && !OffsetPictureView(decoded, decodedFormat, ost.CropTop, ost.CropLeft, formatted)) {
    if (ExitOnError) throw FFmpegException("error cropping picture");
    Log(0, "error cropping picture");
    return;
  }

  AVFrame *resampled = ost.ResampledPicture.get();
  const bool intoResampled = ost.VideoPad || (!filters && ost.VideoResample);
  // The encoder may still hold the previous picture; writing goes into a buffer of its own then.
  if (intoResampled && !MakeWritableForOverwrite(resampled))
    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  TPictureView finalPicture = formatted;
  const TPictureView *padSource = &formatted;
  TPictureView scaleTarget = resampled ? PictureViewOf(*resampled) : TPictureView{};
  TPictureView padInterior{};
  if (ost.VideoPad) {
    finalPicture = PictureViewOf(*resampled);
    if (!OffsetPictureView(finalPicture, enc->pix_fmt, ost.PadTop, ost.PadLeft, padInterior)) {
      if (ExitOnError) throw FFmpegException("error padding picture");
      Log(0, "error padding picture");
      return;
    }
    if (ost.VideoResample && !filters) scaleTarget = padInterior;
  }
  if (!filters && ost.VideoResample) {
    padSource = nullptr;
    finalPicture = PictureViewOf(*resampled);
    sws_scale(ost.Scaler.get(), formatted.data, formatted.linesize, 0, ost.ScaleSourceHeight, scaleTarget.data,
              scaleTarget.linesize);
  }
  if (ost.VideoPad) {
    TPadPainter &painter = ost.VideoPath.PadPainter;
    if (!painter.PreparedFor(enc->pix_fmt, enc->width) &&
        !painter.Prepare(enc->pix_fmt, enc->width, PadColorY, PadColorU, PadColorV)) {
      if (ExitOnError) throw FFmpegException("error padding picture");
      Log(0, "error padding picture");
      return;
    }
    painter.PaintBorder(finalPicture, enc->height, ost.PadTop, ost.PadBottom, ost.PadLeft, ost.PadRight);
    if (padSource)
      CopyPicture(padInterior, *padSource, enc->pix_fmt, enc->width - ost.PadLeft - ost.PadRight,
                  enc->height - ost.PadTop - ost.PadBottom);
  }

  // The encoder's picture refers to the buffers behind the final picture, so nothing is copied and
  // a picture the encoder keeps (for B-frames) stays valid.
  if (!ost.VideoPath.EncodePicture) ost.VideoPath.EncodePicture = MakeFrame();
  AVFrame *out = ost.VideoPath.EncodePicture.get();
  if (!out) throw FFmpegException("Video encoding failed");
  av_frame_unref(out);
  const AVFrame *owner = intoResampled ? resampled : source;
  // A picture without buffer references is copied by the encoder when it keeps it.
  if ((owner->buf[0] ? av_frame_ref(out, owner) : av_frame_copy_props(out, owner)) < 0)
    throw FFmpegException("Video encoding failed");
  SetFramePlanes(*out, finalPicture);
  out->format = enc->pix_fmt;
  out->width = enc->width;
  out->height = enc->height;
  out->crop_top = out->crop_bottom = out->crop_left = out->crop_right = 0;
  out->interlaced_frame = picture->interlaced_frame;
  const AVCodecContext *videoTemplate =
      OptionTemplates.Created() ? OptionTemplates.CodecTemplates[AVMEDIA_TYPE_VIDEO].get() : enc;
  if (videoTemplate->flags & (AV_CODEC_FLAG_INTERLACED_ME | AV_CODEC_FLAG_INTERLACED_DCT))
    out->top_field_first = TopFieldFirst == -1 ? picture->top_field_first : TopFieldFirst;
  out->quality = SameQuality ? ist.Quality : static_cast<int>(std::lrint(ost.Output->Quality));
  if (MeThreshold == 0) out->pict_type = AV_PICTURE_TYPE_NONE;

  for (int i = 0; i < copies; ++i) {
    WaitWhilePaused();
    if (StopRequested) break;
    out->pts = ost.SyncPosition;
    ++ost.SyncPosition;
    ++ost.FrameNumber;
    // A stop ends the copies early: the last one emitted carries the statistics line then.
    const bool last = i + 1 == copies || StopRequested;
    const TEmittedPicture emitted{HookFrameCount, i == 0, last, ost.FrameNumber, ost.SyncPosition};
    EmitFrame(file, ost, out, &emitted);
  }
  // Decoded pictures go back to the decoder's pool as soon as the encoder is done with them.
  av_frame_unref(out);
}

}  // namespace marvo
