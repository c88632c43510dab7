/*
 * Sorts a source picture into SDR, HDR or HDR with an incomplete description, and turns that
 * verdict into text for the engine. SdrPictureLines asks DynamicRangeOf for the class and then
 * returns option lines with a filter chain, or nothing, adding a notice where an HDR picture stays
 * unmapped. ColourLines is the other way out: it passes the picture's own colour description on.
 * No state is kept between calls.
 */
#include "app/ToneMapping.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "app/StreamPlan.h"
#include "common/Format.h"

namespace marvo {

namespace {

bool HdrTransfer(int transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// libavutil's name functions return null for a number they do not know, and a null must not reach
// a %s.
const char *NameOr(const char *name, const char *fallback) {
  return name ? name : fallback;
}

}  // namespace

// The transfer decides first: PQ or HLG with any stated primaries and matrix is Hdr, even when the
// primaries are not BT.2020. With the transfer unspecified, BT.2020 primaries give HdrIncomplete
// for a DeepPicture and Standard otherwise.
TDynamicRange DynamicRangeOf(const TSourceStream &picture) {
  const bool wide = picture.ColorPrimaries == AVCOL_PRI_BT2020;
  if (HdrTransfer(picture.ColorTransfer)) {
    const bool described =
        picture.ColorPrimaries != AVCOL_PRI_UNSPECIFIED && picture.ColorSpace != AVCOL_SPC_UNSPECIFIED;
    return described ? TDynamicRange::Hdr : TDynamicRange::HdrIncomplete;
  }
  // Wide-gamut deep pictures without a transfer are most likely HDR whose description got lost.
  if (wide && picture.ColorTransfer == AVCOL_TRC_UNSPECIFIED && picture.DeepPicture)
    return TDynamicRange::HdrIncomplete;
  return TDynamicRange::Standard;
}

// An unstated range is taken as limited ("tv"), and every matrix but constant-luminance BT.2020 as
// bt2020nc. `matrix601` changes just the matrix of the last zscale; primaries and transfer stay
// BT.709.
std::string ToneMapFilters(const TSourceStream &picture, bool matrix601) {
  // To linear light at 100 nits peak in float RGB, into BT.709 primaries, compressed by the Hable
  // curve (it keeps the highlights' detail), and back to BT.709 video levels.
  return Format(
      "zscale=tin=%s:pin=%s:min=%s:rin=%s:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
      "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=%s:r=tv,format=yuv420p",
      NameOr(av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(picture.ColorTransfer)), "smpte2084"),
      NameOr(av_color_primaries_name(static_cast<AVColorPrimaries>(picture.ColorPrimaries)), "bt2020"),
      picture.ColorSpace == AVCOL_SPC_BT2020_CL ? "bt2020c" : "bt2020nc",
      picture.ColorRange == AVCOL_RANGE_JPEG ? "pc" : "tv", matrix601 ? "170m" : "bt709");
}

std::string ColourLines(const TSourceStream &picture) {
  std::string lines;
  // An unstated property gets no line at all. Newlines stand between lines only, so the result has
  // none at its end and is empty when nothing is known.
  const auto add = [&lines](const char *key, const char *value) {
    if (!value || std::string(value) == "unknown" || std::string(value) == "unspecified") return;
    if (!lines.empty()) lines += "\n";
    lines += Format("%s=%s", key, value);
  };
  add("color_primaries", av_color_primaries_name(static_cast<AVColorPrimaries>(picture.ColorPrimaries)));
  add("color_trc", av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(picture.ColorTransfer)));
  add("colorspace", av_color_space_name(static_cast<AVColorSpace>(picture.ColorSpace)));
  return lines;
}

std::string Bt709Lines() {
  return "color_primaries=bt709\ncolor_trc=bt709\ncolorspace=bt709";
}

std::string IncompleteHdrNotice(const TSourceStream &picture) {
  return Format(
      "the picture looks like HDR, but its colour description is incomplete (primaries %s, transfer %s, "
      "matrix %s): it is converted without tone mapping and may look pale",
      NameOr(av_color_primaries_name(static_cast<AVColorPrimaries>(picture.ColorPrimaries)), "unknown"),
      NameOr(av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(picture.ColorTransfer)), "unknown"),
      NameOr(av_color_space_name(static_cast<AVColorSpace>(picture.ColorSpace)), "unknown"));
}

std::string SdrPictureLines(const TSourceStream &picture, bool cropped, std::vector<std::string> &notices,
                            bool matrix601) {
  switch (DynamicRangeOf(picture)) {
    case TDynamicRange::Standard:
      return {};
    case TDynamicRange::Hdr:
      if (cropped) {
        notices.push_back(
            "the picture is HDR and cropped, and tone mapping cannot be combined with a crop: it is converted "
            "without tone mapping and may look pale");
        return {};
      }
      // The stated matrix must match the one the chain has just stored the pixels with, so
      // Bt709Lines would be wrong here.
      if (matrix601) return "vfilters=" + ToneMapFilters(picture, true) + "\ncolorspace=smpte170m";
      return "vfilters=" + ToneMapFilters(picture) + "\n" + Bt709Lines();
    case TDynamicRange::HdrIncomplete:
      notices.push_back(IncompleteHdrNotice(picture));
      return {};
  }
  return {};
}

}  // namespace marvo
