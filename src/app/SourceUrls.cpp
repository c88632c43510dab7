#include "app/SourceUrls.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace marvo {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a "%" not followed by two hex digits stays as it is. False when the text holds
// an encoded NUL, which no path can.
bool PercentDecode(const std::string &text, std::string &decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      decoded += text[i];
      continue;
    }
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0') return false;
    decoded += c;
    i += 2;
  }
  return true;
}

std::string LowerPrefix(const std::string &text, size_t length) {
  std::string prefix = text.substr(0, length);
  for (char &c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefix;
}

}  // namespace

bool IsUrlName(const std::string &name) {
  // scheme = letter *( letter / digit / "+" / "-" / "." ) ":" (RFC 3986), and at least two
  // characters, so that no one-letter drive-like name is taken for one.
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == ':') return i >= 2;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::string LocalPathOfFileUrl(const std::string &name) {
  if (!IsUrlName(name) || LowerPrefix(name, 5) != "file:") return std::string();
  std::string rest = name.substr(5);
  // Query and fragment are no part of a file's name (a "#" or "?" in one is sent encoded).
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.rfind("//", 0) == 0) {
    const size_t slash = rest.find('/', 2);
    const std::string host =
        LowerPrefix(rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2), std::string::npos);
    if (!host.empty() && host != "localhost") return std::string();
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  std::string path;
  if (rest.empty() || rest[0] != '/' || !PercentDecode(rest, path)) return std::string();
  return path;
}

TSourceNames SourceNamesFrom(const std::vector<std::string> &names) {
  TSourceNames result;
  for (const std::string &name : names) {
    std::error_code error;
    // A file of this folder whose name merely looks like a URL ("ab:c.mp4") is that file.
    if (!IsUrlName(name) || std::filesystem::exists(name, error)) {
      result.Paths.push_back(name);
      continue;
    }
    const std::string path = LocalPathOfFileUrl(name);
    if (path.empty())
      result.Refused.push_back(name);
    else
      result.Paths.push_back(path);
  }
  return result;
}

}  // namespace marvo
