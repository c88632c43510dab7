/*
 * Cuts a text at its first separator: "a=b=c" at "=" gives head "a" and, with removal, leaves
 * "b=c".
 */
#include "engine/EngineText.h"

namespace marvo {

void SplitFirst(std::string &text, const std::string &separator, bool removeFromText, std::string &head) {
  // find would match an empty separator at 0; here it counts as absent.
  const size_t at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) {
    head = text;
    if (removeFromText) text.clear();
    return;
  }
  head = text.substr(0, at);
  if (removeFromText) text.erase(0, at + separator.size());
}

}  // namespace marvo
