#include "app/DevicePictures.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "app/ToneMapping.h"
#include "common/Convert.h"

namespace marvo {

namespace {

// Whether the encoder would get the source's pixels in a form the devices cannot decode: deeper
// than 8 bits, or with more colour than 4:2:0.
bool NeedsEightBit420(int pixelFormat) {
  const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB)) return false;  // the encoder picks its own from RGB
  return format->comp[0].depth > 8 || format->log2_chroma_w != 1 || format->log2_chroma_h != 1;
}

// Encoders whose streams say which colours they hold. Players take the others' colours by their
// size: BT.601 below 720 lines, BT.709 from there.
bool SaysItsColours(const std::string &encoder) {
  return encoder == "libx264" || encoder == "libx265" || encoder == "mpeg2video";
}

// The height of the encoded frame: the frame with its bars.
int OutputHeight(const TOutputOptions &out, const TSourcePicture &source) {
  int height = source.Height;
  const size_t x = out.FrameSize.find('x');
  if (x != std::string::npos) TryStrToInt(out.FrameSize.substr(x + 1), height);
  return height + std::max(out.PadTop, 0) + std::max(out.PadBottom, 0) - std::max(out.CropTop, 0) -
         std::max(out.CropBottom, 0);
}

void AddLine(std::string &lines, const std::string &line) {
  if (line.empty()) return;
  if (!lines.empty()) lines += "\n";
  lines += line;
}

}  // namespace

void ApplyDevicePicture(const TSourcePicture &source, const std::vector<TSourceStream> &streams, TOutputOptions &out,
                        std::vector<std::string> &notices) {
  const TSourceStream *picture = MainPicture(streams);
  if (NeedsEightBit420(source.PixelFormat)) AddLine(out.ExtOptions, "pix_fmt=yuv420p");
  if (!picture) return;
  const bool cropped = out.CropTop > 0 || out.CropBottom > 0 || out.CropLeft > 0 || out.CropRight > 0;
  const bool matrix601 = !SaysItsColours(out.VideoCodec) && OutputHeight(out, source) < 720;
  AddLine(out.ExtOptions, SdrPictureLines(*picture, cropped, notices, matrix601));
}

}  // namespace marvo
