#pragma once

#include <string>

namespace marvo {

// The settings every window shares: where the two INI files are, the program's name and version and
// the web addresses of the Help menu and the about box. Code asks this object for the INI paths and
// never composes them itself.
class TGlobalObject {
 public:
  // SettingsFile = SettingsFolder() + "marvovideoconverter.ini" (app/SettingsPlace.h),
  // ProfileFile = DataFolder() + "marvovideoformat.ini", and the name and version of this release.
  // The web addresses start empty: the release has none (see app/HelpLinks.h).
  TGlobalObject();

  const std::string &SettingsFile() const { return FSettingsFile; }
  const std::string &ProfileFile() const { return FProfileFile; }
  const std::string &AppName() const { return FAppName; }
  const std::string &AppVersion() const { return FAppVersion; }
  const std::string &HelpPage() const { return FHelpPage; }
  const std::string &WebSite() const { return FWebSite; }
  const std::string &SupportPage() const { return FSupportPage; }

  // Paths of 3 characters or fewer are ignored (they cannot name a file in a folder).
  void SetSettingsFile(const std::string &path);
  void SetProfileFile(const std::string &path);
  // Empty texts are ignored.
  void SetAppName(const std::string &text);
  void SetAppVersion(const std::string &text);
  void SetHelpPage(const std::string &text);
  void SetWebSite(const std::string &text);
  void SetSupportPage(const std::string &text);

  // AppName immediately followed by AppVersion: "Marvo Video Converter ver 1.30 ".
  std::string MainCaption() const { return FAppName + FAppVersion; }

  // The last `count` characters of the UTF-8 `text` (the whole text when it is shorter, empty for
  // a count of 0 or less).
  static std::string RightText(const std::string &text, int count);

 private:
  std::string FSettingsFile;
  std::string FProfileFile;
  std::string FAppName;
  std::string FAppVersion;
  std::string FHelpPage;
  std::string FWebSite;
  std::string FSupportPage;
};

// The single instance of the run, made on first use. MARVO_CONFIG_DIR must be set before that.
TGlobalObject &GlobalObject();

}  // namespace marvo
