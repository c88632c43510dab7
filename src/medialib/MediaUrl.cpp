#include "medialib/MediaUrl.h"

#include <cctype>

namespace marvo {

namespace {

constexpr char LocalPrefix[] = "file:";

// "scheme://": letters, digits, "+", "-" and "." after a first letter.
bool HasAddressScheme(const std::string &name) {
  const size_t colon = name.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string MediaUrlOf(const std::string &name, bool formatOpensNoFile) {
  if (formatOpensNoFile || name.empty() || HasAddressScheme(name)) return name;
  // Also a name that itself begins with "file:": the protocol takes off one prefix only.
  return LocalPrefix + name;
}

bool IsLocalFileUrl(const std::string &url) {
  return url.rfind(LocalPrefix, 0) == 0 && url.rfind("file://", 0) != 0;
}

std::string NameOfMediaUrl(const std::string &url) {
  return IsLocalFileUrl(url) ? url.substr(sizeof LocalPrefix - 1) : url;
}

}  // namespace marvo
