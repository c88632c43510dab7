#include "app/DevicePictures.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "app/ToneMapping.h"

namespace marvo {

namespace {

// Whether the encoder would get the source's pixels in a form the devices cannot decode: deeper
// than 8 bits, or with more colour than 4:2:0.
bool NeedsEightBit420(int pixelFormat) {
  const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB)) return false;  // the encoder picks its own from RGB
  return format->comp[0].depth > 8 || format->log2_chroma_w != 1 || format->log2_chroma_h != 1;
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
  AddLine(out.ExtOptions, SdrPictureLines(*picture, cropped, notices));
}

}  // namespace marvo
