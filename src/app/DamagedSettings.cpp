/*
 * Renames an oversized or binary settings file out of the way at start-up and words the message
 * about it; no readable head, a file without damage and a failed rename all answer an empty
 * KeptAs.
 */
#include "app/DamagedSettings.h"

#include <cstdio>

#include "app/AtomicFile.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

TDamagedSettings SetAsideDamagedSettings(const std::string &settingsFile) {
  const std::optional<TFileHead> head = ReadFileHead(settingsFile, MaxSettingsFileBytes);
  if (!head) return {};
  TDamagedSettings damaged;
  if (!head->Whole)
    damaged.Reason =
        Format("it is larger than %d MB, which no settings file reaches", static_cast<int>(MaxSettingsFileBytes >> 20));
  else if (head->Text.find('\0') != std::string::npos)
    damaged.Reason = "it holds binary data";
  else
    return {};
  std::string kept = settingsFile + ".damaged";
  // A folder of that name rules it out too, and the name must be free because rename replaces an
  // existing file on POSIX systems.
  for (int n = 2; FileExists(kept) || DirectoryExists(kept); ++n)
    kept = Format("%s.damaged.%d", settingsFile.c_str(), n);
  if (std::rename(settingsFile.c_str(), kept.c_str()) != 0) return {};
  damaged.KeptAs = kept;
  return damaged;
}

std::string DamagedSettingsText(const std::string &settingsFile, const TDamagedSettings &damaged) {
  return "the settings file " + settingsFile + " is damaged (" + damaged.Reason + "); it is kept as " + damaged.KeptAs +
         " and the default settings are used";
}

}  // namespace marvo
