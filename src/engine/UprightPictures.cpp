#include "engine/UprightPictures.h"

#include <cstring>

#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// The display aspect of a picture of the stream as stored: its sample aspect ratio times its
// width over its height; a picture of unknown size is taken as 4:3.
float StoredDisplayAspect(const AVStream *stream, const AVCodecContext *codec) {
  const AVRational sar =
      stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio : codec->sample_aspect_ratio;
  float aspect = sar.num != 0 && sar.den != 0 ? static_cast<float>(av_q2d(sar)) : 0.0f;
  const int width = codec->width;
  const int height = codec->height;
  if (width * height != 0)
    aspect = aspect != 0 ? aspect * static_cast<float>(width) / static_cast<float>(height)
                         : static_cast<float>(width) / static_cast<float>(height);
  else if (aspect == 0)
    aspect = 4.0f / 3.0f;
  return aspect;
}

// The turn of the stream's pictures under the engine's setting.
TPictureTurn TurnOf(const TCustomFFmpeg &engine, const AVStream *stream) {
  return engine.AutoRotate ? TPictureTurn::OfStream(stream) : TPictureTurn{};
}

}  // namespace

AVFrame *TUprightPictures::Apply(AVFrame *picture) {
  if (Turn.None()) return picture;
  AVFrame *upright = Turner.Turn(picture, Turn);
  if (!upright) throw FFmpegException("Cannot turn the picture upright");
  return upright;
}

void CarryDisplayMatrix(const AVStream *input, AVStream *output) {
  size_t size = 0;
  const uint8_t *matrix = av_stream_get_side_data(input, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size == 0) return;
  uint8_t *copy = av_stream_new_side_data(output, AV_PKT_DATA_DISPLAYMATRIX, size);
  if (!copy) throw FFmpegException("av_mallocz fail");
  std::memcpy(copy, matrix, size);
}

void TCustomFFmpeg::TakeVideoGeometry(const AVStream *stream, const AVCodecContext *codec) {
  const TPictureTurn turn = TurnOf(*this, stream);
  FrameWidth = turn.DisplayedWidth(codec->width, codec->height);
  FrameHeight = turn.DisplayedHeight(codec->width, codec->height);
  const float aspect = StoredDisplayAspect(stream, codec);
  FrameAspectRatio = turn.Transpose && codec->width * codec->height != 0 ? 1.0f / aspect : aspect;
  AspectFromInput = true;
  InputPictureWidth = FrameWidth;
  InputPictureHeight = FrameHeight;
  InputPictureAspect = FrameAspectRatio;
}

void TCustomFFmpeg::SetAutoRotate(bool on) {
  if (AutoRotate == on) return;
  // The geometry an opened input handed to the outputs was taken under the old setting; unless
  // an option changed it since, it is taken again
  // (the last video stream gave it, a film's cover never).
  const TInputStream *last = nullptr;
  const TInputStream *lastCover = nullptr;
  if (!InputFiles.empty())
    for (const TInputStream &input : InputFiles.back().Streams)
      if (input.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && input.Decoder)
        (IsCoverPicture(input.Stream) ? lastCover : last) = &input;
  if (!last) last = lastCover;
  const int width = FrameWidth;
  const int height = FrameHeight;
  const float aspect = FrameAspectRatio;
  bool inherited = false;
  if (last) {
    TakeVideoGeometry(last->Stream, last->Decoder.get());
    inherited = FrameWidth == width && FrameHeight == height && FrameAspectRatio == aspect;
  }
  AutoRotate = on;
  if (inherited) {
    TakeVideoGeometry(last->Stream, last->Decoder.get());
  } else {
    FrameWidth = width;
    FrameHeight = height;
    FrameAspectRatio = aspect;
  }
}

}  // namespace marvo
