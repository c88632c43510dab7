#pragma once

#include <string>

namespace marvo {

// The text of the application error box: the error's message, with a full stop added when it is
// not empty and its last character sorts after "." (so "done!" stays as it is, "failed" becomes
// "failed.", and a message ending in a CJK character gets one too).
std::string ErrorBoxText(const std::string &message);

}  // namespace marvo
