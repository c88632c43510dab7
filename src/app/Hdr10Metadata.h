#pragma once

// The HDR10 description of a picture (the mastering display's colours and brightness, and the
// brightest and average light of its content) as the x265 encoder takes it, so that an HDR output
// keeps what players need to map it onto their own screen.

#include <string>

struct AVFormatContext;

namespace marvo {

struct THdr10Metadata {
  std::string MasterDisplay;  // x265's "G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)"; empty when unknown
  std::string MaxCll;         // "MaxCLL,MaxFALL"; empty when unknown
  bool Empty() const { return MasterDisplay.empty() && MaxCll.empty(); }
};

// The description of stream `streamIndex` of `context`: from the container when it keeps one
// (Matroska's colour element, MP4's mdcv/clli boxes), else from the first decoded picture (HEVC
// carries it in SEI messages), which is read from a second opening of the same file so the
// caller's reading position stays where it is.
THdr10Metadata Hdr10MetadataOf(const AVFormatContext &context, int streamIndex);

// The x265 parameters that restate it ("master-display=...:max-cll=..."); empty without any.
std::string X265Hdr10Params(const THdr10Metadata &metadata);

}  // namespace marvo
