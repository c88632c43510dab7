/*
 * Decides where each help entry leads, by laying the addresses of the settings file over those of
 * the global object and adding the manual's path if that file exists.
 */
#include "app/HelpLinks.h"

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "common/Paths.h"

namespace marvo {

std::string ManualFile() {
  return DataFolder() + "docs/manual.md";
}

THelpLinks ReadHelpLinks(const TGlobalObject &global, const std::string &manualFile) {
  const TIniFile settings(global.SettingsFile());
  const auto address = [&settings](const char *key, const std::string &release) {
    // A missing key and a key with an empty value both fall back to the release's address.
    const std::string value = settings.ReadString(settings::Section, key, "");
    return value.empty() ? release : value;
  };
  THelpLinks links;
  links.HelpPage = address(settings::HelpPage, global.HelpPage());
  if (FileExists(manualFile)) links.Manual = manualFile;
  links.WebSite = address(settings::WebSite, global.WebSite());
  links.SupportPage = address(settings::SupportPage, global.SupportPage());
  return links;
}

}  // namespace marvo
