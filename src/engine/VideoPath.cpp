#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"
#include "engine/PictureGeometry.h"
#include "engine/TranscodeInternal.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

namespace {

// Whether pictures are emitted in step with the input clock (duplicated, dropped or retimed).
bool Synchronised(const TCustomFFmpeg &engine, const TOutputStreamState &ost) {
  const int method = engine.VideoSyncMethod;
  return method > 0 || (method != 0 && av_q2d(ost.Encoder->time_base) > 0.001);
}

// Outputs whose pictures carry their own times: a picture is emitted once, at its time.
bool VariableRate(const TCustomFFmpeg &engine, const TOutputFile &file) {
  const int method = engine.VideoSyncMethod;
  return method == 2 || (method < 0 && (file.Context->oformat->flags & AVFMT_VARIABLE_FPS) != 0);
}

// How far the stamps of a source may lie off their pictures' true times: Matroska's are rounded
// to the millisecond.
constexpr double StampJitterSeconds = 0.002;

// The output frame a picture takes (see FrameSlots.h). A picture shows from its frame until the
// next picture's: every output frame shows the picture on screen at its instant, to within half an
// output frame (and the stamps' jitter), so picture and sound keep their relation to within that.
int64_t PictureSlot(TOutputStreamState &ost, double seconds) {
  const AVCodecContext *enc = ost.Encoder;
  const double frame = av_q2d(enc->time_base);
  TVideoPathState &state = ost.VideoPath;
  const double position = seconds / frame;
  if (!state.Slots.Anchored()) state.StampOffset = state.Slots.Anchor(position, av_q2d(ost.Stream->time_base) / frame);
  return state.Slots.Choose(position, StampJitterSeconds / frame);
}

void CountCopies(TCustomFFmpeg &engine, int64_t copies) {
  if (copies <= 0) {
    ++engine.DropFrames;
    if (engine.Verbose > 2) engine.Log(1, "*** drop!");
  } else if (copies > 1) {
    engine.DupFrames += static_cast<int>(copies - 1);
    if (engine.Verbose > 2) engine.Log(1, Format("*** %d dup!", static_cast<int>(copies - 1)));
  }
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
  } else if (!state.ConformedBuffers.MakeWritable(state.Conformed)) {
    return nullptr;
  } else {
    conformed = state.Conformed.get();
  }
  sws_scale(state.ConformScaler.get(), picture->data, picture->linesize, 0, picture->height, conformed->data,
            conformed->linesize);
  return conformed;
}

// How many frames of the time base start before `microseconds`.
int64_t FramesWithin(int64_t microseconds, AVRational timeBase) {
  return av_rescale_rnd(microseconds, timeBase.den, static_cast<int64_t>(timeBase.num) * 1000000, AV_ROUND_UP);
}

// Emits `copies` copies of the prepared picture from the stream's clock on.
void EmitCopies(TCustomFFmpeg &e, TOutputFile &file, TOutputStreamState &ost, AVFrame *out, int copies, int hookFrame) {
  for (int i = 0; i < copies; ++i) {
    e.WaitWhilePaused();
    if (e.StopRequested) break;
    out->pts = ost.SyncPosition;
    ++ost.SyncPosition;
    ++ost.FrameNumber;
    // A stop ends the copies early: the last one emitted carries the statistics line then.
    const bool last = i + 1 == copies || e.StopRequested;
    const TEmittedPicture emitted{hookFrame, i == 0, last, ost.FrameNumber, ost.SyncPosition};
    e.EmitFrame(file, ost, out, &emitted);
  }
}

// How many of `copies` fit before the frame limit and the recording time; marks the stream done
// when they reach either.
int CopiesWithinLimits(TCustomFFmpeg &e, TOutputStreamState &ost, int64_t recordingEnd, int64_t copies) {
  copies = std::min<int64_t>(copies, e.MaxFrames[fkVideo] - ost.FrameNumber);
  // A picture repeated over a time-stamp gap must not carry the output past the recording time.
  if (recordingEnd != INT64_MAX) {
    const int64_t room = FramesWithin(recordingEnd, ost.Encoder->time_base) - ost.SyncPosition;
    if (room <= copies) ost.ReachedLimit = true;
    copies = std::clamp<int64_t>(room, 0, copies);
  }
  return static_cast<int>(std::clamp<int64_t>(copies, 0, INT32_MAX));
}

// The held picture fills the output frames from its own (or from where the output has got) up to
// `until`; a variable-rate output takes it once. None when the next picture takes its frame.
void EmitHeldPicture(TCustomFFmpeg &e, TOutputFile &file, TOutputStreamState &ost, int64_t until,
                     int64_t recordingEnd) {
  TVideoPathState &state = ost.VideoPath;
  if (!state.Holding) return;
  state.Holding = false;
  AVFrame *out = state.EncodePicture.get();
  const bool variableRate = VariableRate(e, file);
  const int64_t first = std::max(state.HeldSlot, ost.SyncPosition);
  int64_t copies = until - first;
  if (variableRate) copies = std::min<int64_t>(copies, 1);
  CountCopies(e, copies);
  if (copies > 0) {
    ost.SyncPosition = first;
    EmitCopies(e, file, ost, out, CopiesWithinLimits(e, ost, recordingEnd, copies), state.HeldHookFrame);
  }
  // Decoded pictures go back to the decoder's pool as soon as the encoder is done with them.
  av_frame_unref(out);
}

}  // namespace

void FlushHeldPicture(TCustomFFmpeg &engine, TOutputFile &file, TOutputStreamState &ost) {
  const TVideoPathState &state = ost.VideoPath;
  if (!state.Holding || !engine.RunTables) return;
  const TInputStreamState &ist = engine.RunTables->InputStreams[static_cast<size_t>(ost.SourceIndex)];
  EmitHeldPicture(engine, file, ost, std::max(state.HeldEndSlot, std::max(state.HeldSlot, ost.SyncPosition) + 1),
                  OutputEnd(ost, ist));
}

double TCustomFFmpeg::InputSyncSeconds(const TOutputStreamState &ost) const {
  return static_cast<double>(ost.SyncInput->Pts - ost.SyncInput->Origin + ost.ClockShift) / 1000000.0;
}

void TCustomFFmpeg::EncodeVideoFrame(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist,
                                     AVFrame *picture) {
  AVCodecContext *enc = ost.Encoder;
  // A stream that has all its pictures takes no more: the pictures the decoder still gives after
  // the limit would count as duplicates or drops of an output that has ended.
  if (ost.ReachedLimit || ost.FrameNumber >= MaxFrames[fkVideo]) return;
  const bool synchronised = Synchronised(*this, ost);
  const int64_t outputEnd = OutputEnd(ost, ist);
  int copies = 1;
  if (synchronised) {
    // This picture's time ends the one before it; this one waits for the next.
    const int64_t slot = PictureSlot(ost, InputSyncSeconds(ost));
    EmitHeldPicture(*this, file, ost, slot, outputEnd);
    if (ost.ReachedLimit || ost.FrameNumber >= MaxFrames[fkVideo] || StopRequested) return;
    TVideoPathState &state = ost.VideoPath;
    state.HeldSlot = slot;
    const double end = static_cast<double>(ist.NextPts - ost.SyncInput->Origin + ost.ClockShift) / 1000000.0;
    state.HeldEndSlot = ist.NextPts == AV_NOPTS_VALUE ? slot + 1 : state.Slots.Nearest(end / av_q2d(enc->time_base));
    state.HeldHookFrame = HookFrameCount;
  } else {
    ost.SyncPosition = std::llrint(InputSyncSeconds(ost) / av_q2d(enc->time_base));
    copies = CopiesWithinLimits(*this, ost, outputEnd, 1);
    if (copies <= 0) return;
  }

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

  const bool intoResampled = ost.VideoPad || (!filters && ost.VideoResample);
  // The encoder may still hold the previous picture; writing goes into a buffer of its own then.
  if (intoResampled && !ost.VideoPath.ResampledBuffers.MakeWritable(ost.ResampledPicture))
    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  AVFrame *resampled = ost.ResampledPicture.get();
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

  if (synchronised) {
    // The held picture must outlive buffers that are not its own.
    if (!out->buf[0]) {
      TFramePtr copy = MakePicture(enc->pix_fmt, enc->width, enc->height);
      if (!copy || av_frame_copy_props(copy.get(), out) < 0) throw FFmpegException("Video encoding failed");
      av_image_copy(copy->data, copy->linesize, const_cast<const uint8_t **>(out->data), out->linesize, enc->pix_fmt,
                    enc->width, enc->height);
      ost.VideoPath.EncodePicture = std::move(copy);
    }
    ost.VideoPath.Holding = true;
    return;
  }
  EmitCopies(*this, file, ost, out, copies, HookFrameCount);
  // Decoded pictures go back to the decoder's pool as soon as the encoder is done with them.
  av_frame_unref(out);
}

}  // namespace marvo
