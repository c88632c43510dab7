/*
 * Holds the program's name, version, file paths and page addresses in one shared object. The
 * constructor fills in defaults, and the setters replace them when the new text is usable and
 * otherwise keep the old value.
 */
#include "app/GlobalUnit.h"

#include "app/SettingsPlace.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// The release's fixed texts live here and nowhere else. It has no web addresses: they come from
// the settings file when a distributor or the user sets them (app/HelpLinks.h).
const char kProfileFileName[] = "marvovideoformat.ini";
const char kAppName[] = "Marvo Video Converter";
const char kAppVersion[] = " ver 1.30 ";

bool IsContinuationByte(char c) {
  // UTF-8 bytes after a character's first have the form 10xxxxxx: of "ü" (C3 BC), BC matches and
  // C3 does not, so it counts once.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CharacterCount(const std::string &text) {
  size_t count = 0;
  for (char c : text)
    if (!IsContinuationByte(c)) ++count;
  return count;
}

void SetIfNotEmpty(std::string &field, const std::string &text) {
  // An empty text leaves the field alone, so these setters cannot clear a value.
  if (!text.empty()) field = text;
}

}  // namespace

TGlobalObject::TGlobalObject()
    : FSettingsFile(SettingsFolder() + SettingsFileName),
      FProfileFile(DataFolder() + kProfileFileName),
      FAppName(kAppName),
      FAppVersion(kAppVersion) {}

void TGlobalObject::SetSettingsFile(const std::string &path) {
  // Paths of up to three characters are ignored; "üüü" is six bytes long but still too short.
  if (CharacterCount(path) > 3) FSettingsFile = path;
}

void TGlobalObject::SetProfileFile(const std::string &path) {
  if (CharacterCount(path) > 3) FProfileFile = path;
}

void TGlobalObject::SetAppName(const std::string &text) {
  SetIfNotEmpty(FAppName, text);
}

void TGlobalObject::SetAppVersion(const std::string &text) {
  SetIfNotEmpty(FAppVersion, text);
}

void TGlobalObject::SetHelpPage(const std::string &text) {
  SetIfNotEmpty(FHelpPage, text);
}

void TGlobalObject::SetWebSite(const std::string &text) {
  SetIfNotEmpty(FWebSite, text);
}

void TGlobalObject::SetSupportPage(const std::string &text) {
  SetIfNotEmpty(FSupportPage, text);
}

std::string TGlobalObject::RightText(const std::string &text, int count) {
  if (count <= 0) return std::string();
  size_t start = text.size();
  int taken = 0;
  // Steps back to the first byte of each character, so none is cut: the last 3 of "naïve" are
  // "ïve", four bytes. A count beyond the length gives the whole text.
  while (start > 0 && taken < count) {
    --start;
    if (!IsContinuationByte(text[start])) ++taken;
  }
  return text.substr(start);
}

TGlobalObject &GlobalObject() {
  // Built at the first call, which is when the default folders are looked up.
  static TGlobalObject instance;
  return instance;
}

}  // namespace marvo
