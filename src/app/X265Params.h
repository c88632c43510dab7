#pragma once

#include <string>

namespace marvo {

// Adds x265 parameters ("name=value:name=value") to the "x265-params=" line of the engine option
// `lines`, or adds such a line: the encoder takes the option once, so a second line would replace
// what the first (the profile's own) says.
void AddX265Params(std::string &lines, const std::string &params);

}  // namespace marvo
