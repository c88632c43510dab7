// The picture filters that have options of their own: deblock, denoise, sharpen, gray and flip.

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

struct TStrength {
  const char *Name;
  const char *Filter;
  const char *Args;
};

// hqdn3d's own strengths (luma and chroma, spatial and temporal) at half, once and twice its
// default; nlmeans at three times its default strength (which leaves a film's grain as it was),
// much slower and better on fine grain.
constexpr TStrength DenoiseStrengths[] = {
    {"light", "hqdn3d", "luma_spatial=2:chroma_spatial=1.5:luma_tmp=3:chroma_tmp=2.25"},
    {"medium", "hqdn3d", "luma_spatial=4:chroma_spatial=3:luma_tmp=6:chroma_tmp=4.5"},
    {"strong", "hqdn3d", "luma_spatial=8:chroma_spatial=6:luma_tmp=12:chroma_tmp=9"},
    {"nlmeans", "nlmeans", "s=3"},
};
// unsharp on the brightness with a 5x5 matrix; the colours are left alone, as sharpened colour
// edges only fringe.
constexpr TStrength SharpenStrengths[] = {
    {"light", "unsharp", "luma_msize_x=5:luma_msize_y=5:luma_amount=0.5"},
    {"medium", "unsharp", "luma_msize_x=5:luma_msize_y=5:luma_amount=1.0"},
    {"strong", "unsharp", "luma_msize_x=5:luma_msize_y=5:luma_amount=1.5"},
};
// The deblock filter's own thresholds leave most of the blocks of a heavily compressed picture
// (on MPEG-2 at the coarsest quantiser they take a sixth of the step at the block edges away);
// these take about half, and still keep the edges of the picture itself.
constexpr TStrength DeblockStrengths[] = {
    {"weak", "deblock", "filter=weak:block=8:alpha=0.25:beta=0.1:gamma=0.1:delta=0.1"},
    {"strong", "deblock", "filter=strong:block=8:alpha=0.25:beta=0.1:gamma=0.1:delta=0.1"},
};

bool IsOff(const std::string &mode) {
  return mode.empty() || mode == "off" || mode == "0" || mode == "none";
}

bool IsOn(const std::string &mode) {
  return mode == "on" || mode == "1";
}

template <size_t N>
bool Pick(const TStrength (&table)[N], const std::string &mode, TPictureFilter &filter) {
  for (const TStrength &strength : table)
    if (mode == strength.Name) {
      filter = {.Name = strength.Filter, .Args = strength.Args};
      return true;
    }
  return false;
}

}  // namespace

void TCustomFFmpeg::SetPictureFilter(TPictureFilterSlot slot, const std::string &text) {
  const std::string mode = LowerCase(Trim(text));
  TPictureFilter &filter = PictureFilters[static_cast<size_t>(slot)];
  filter = {};
  if (IsOff(mode)) {
    if (slot == TPictureFilterSlot::Flip) PictureFilters[static_cast<size_t>(TPictureFilterSlot::UpsideDown)] = {};
    return;
  }
  switch (slot) {
    case TPictureFilterSlot::Deblock:
      if (Pick(DeblockStrengths, IsOn(mode) ? std::string("strong") : mode, filter)) return;
      throw FFmpegException(Format("Incorrect deblocking \"%s\" (weak, strong, on or off)", text.c_str()));
    case TPictureFilterSlot::Denoise:
      if (Pick(DenoiseStrengths, IsOn(mode) ? std::string("medium") : mode, filter)) return;
      throw FFmpegException(Format("Incorrect denoising \"%s\" (light, medium, strong, nlmeans or off)", text.c_str()));
    case TPictureFilterSlot::Sharpen:
      if (Pick(SharpenStrengths, IsOn(mode) ? std::string("medium") : mode, filter)) return;
      throw FFmpegException(Format("Incorrect sharpening \"%s\" (light, medium, strong or off)", text.c_str()));
    case TPictureFilterSlot::Gray:
      // The colour planes set to their middle: a grey picture in the encoder's own format.
      if (IsOn(mode)) {
        filter = {.Name = "hue", .Args = "s=0"};
        return;
      }
      throw FFmpegException(Format("Incorrect gray \"%s\" (1 or 0)", text.c_str()));
    case TPictureFilterSlot::Flip:
    case TPictureFilterSlot::UpsideDown: {
      // "h" mirrors left and right, "v" top and bottom, "both" turns the picture by 180 degrees.
      TPictureFilter &vertical = PictureFilters[static_cast<size_t>(TPictureFilterSlot::UpsideDown)];
      TPictureFilter &horizontal = PictureFilters[static_cast<size_t>(TPictureFilterSlot::Flip)];
      horizontal = vertical = {};
      if (mode == "h" || mode == "both") horizontal = {.Name = "hflip", .Args = ""};
      if (mode == "v" || mode == "both") vertical = {.Name = "vflip", .Args = ""};
      if (mode == "h" || mode == "v" || mode == "both") return;
      throw FFmpegException(Format("Incorrect flip \"%s\" (h, v, both or off)", text.c_str()));
    }
  }
}

}  // namespace marvo
