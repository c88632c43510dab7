#pragma once

#include <string>

namespace marvo {

// The probe's reason for not opening a file, without the file's path in it (and the separators
// left around it): the add's message names each path once, in front of its reason.
std::string ReasonWithoutPath(const std::string &reason, const std::string &path);

}  // namespace marvo
