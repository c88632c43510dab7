#pragma once

// High-dynamic-range pictures (PQ or HLG, as phones record them) made viewable in the 8-bit SDR
// outputs: without tone mapping they come out grey and washed out.

#include <string>
#include <vector>

namespace marvo {

struct TSourceStream;

enum class TDynamicRange {
  Standard,
  Hdr,            // PQ or HLG with its primaries and matrix stated
  HdrIncomplete,  // looks like HDR, but the colour description lacks what tone mapping needs
};

TDynamicRange DynamicRangeOf(const TSourceStream &picture);

// The filter chain that turns the picture into BT.709 SDR (libavfilter's zscale and tonemap), its
// colours stored with the BT.709 matrix, or with BT.601's (`matrix601`) for an output that cannot
// say which it uses and is small enough for players to take it as standard definition.
std::string ToneMapFilters(const TSourceStream &picture, bool matrix601 = false);

// Engine option lines that give the encoder the picture's colour description (an HDR output keeps
// its signalling), or BT.709 for a tone-mapped one.
std::string ColourLines(const TSourceStream &picture);
std::string Bt709Lines();

// The notice for an HDR picture that is converted without tone mapping.
std::string IncompleteHdrNotice(const TSourceStream &picture);

// Engine option lines that make `picture` an SDR picture in BT.709: tone mapped when it is HDR,
// nothing for an SDR one. The engine takes no filters beside a crop, so a cropped HDR picture (and
// one whose description is too incomplete to map) is converted as it is, with a notice saying so.
std::string SdrPictureLines(const TSourceStream &picture, bool cropped, std::vector<std::string> &notices,
                            bool matrix601 = false);

}  // namespace marvo
