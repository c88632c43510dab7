/*
 * Cuts a path out of a message, then repairs the punctuation its removal leaves behind.
 */
#include "app/AddReport.h"

namespace marvo {

namespace {

void EraseAll(std::string &text, const std::string &part, const std::string &with = std::string()) {
  // An empty part would match without end.
  if (part.empty()) return;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + with.size()))
    text.replace(at, part.size(), with);
}

}  // namespace

std::string ReasonWithoutPath(const std::string &reason, const std::string &path) {
  std::string text = reason;
  EraseAll(text, path);
  // The quotes or brackets that held the path go with it.
  for (const char *empty : {"\"\"", "''", "()", "[]"}) EraseAll(text, empty);
  EraseAll(text, "  ", " ");
  EraseAll(text, " :", ":");
  // With path a.avi, "'a.avi': not found" becomes "'': not found", then ": not found", and this
  // trim leaves "not found".
  const char *loose = " \t:,";
  const size_t first = text.find_first_not_of(loose);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(loose) - first + 1);
}

}  // namespace marvo
