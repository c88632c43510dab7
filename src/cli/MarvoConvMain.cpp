// marvoconv: the command-line converter.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/DamagedSettings.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileGroups.h"
#include "app/ProfileShare.h"
#include "app/SettingsKeys.h"
#include "app/UserProfiles.h"
#include "cli/CliArguments.h"
#include "cli/ConversionRun.h"
#include "cli/ProfileLookup.h"
#include "cli/QueueCommand.h"
#include "cli/WatchRun.h"
#include "common/Convert.h"
#include "common/MainThreadDispatcher.h"
#include "engine/FFmpegVCL.h"

using namespace marvo;
using namespace marvo::cli;

namespace {

void OnInterrupt(int) {
  TConversionRun::RequestStop();
  RequestWatchStop();
}

int ListProfiles() {
  const int current = TIniFile(GlobalObject().SettingsFile())
                          .ReadInteger(settings::Section, settings::OutPutFormat, settings::OutPutFormatDefault);
  // Headings start in the first column, profiles after a mark column: the shell completion takes
  // only the profile lines.
  for (const TProfileGroup &group : ProfileGroups()) {
    std::printf("%s\n", group.Heading.c_str());
    for (int i = group.First; i <= group.Last; ++i)
      std::printf("%c%2d  %s\n", i == current ? '*' : ' ', i, Trim(ProfileTitle(i)).c_str());
  }
  const std::vector<TUserProfile> mine = ReadUserProfiles();
  if (!mine.empty()) std::printf("%s\n", UserProfileHeading);
  for (const TUserProfile &profile : mine)
    std::printf("%c%2d  %s\n", profile.Index == current ? '*' : ' ', profile.Index, profile.Title.c_str());
  return ExitOk;
}

int ExportProfileCommand(const TCliOptions &options) {
  const int profile = ResolveProfile(options.Profile);
  const TGlobalObject &global = GlobalObject();
  ExportProfile(global.SettingsFile(), global.ProfileFile(), profile, options.ShareFile);
  std::printf("%s\n", options.ShareFile.c_str());
  std::fprintf(stderr, "marvoconv: profile %d \"%s\" written to %s\n", profile, Trim(ProfileTitle(profile)).c_str(),
               options.ShareFile.c_str());
  return ExitOk;
}

int ImportProfileCommand(const TCliOptions &options) {
  const TGlobalObject &global = GlobalObject();
  const TImportedProfile imported = ImportProfile(global.SettingsFile(), global.ProfileFile(), options.ShareFile);
  std::printf("%d  %s\n", imported.Index, imported.Title.c_str());
  std::fprintf(stderr, "marvoconv: %s imported as profile %d \"%s\"\n", options.ShareFile.c_str(), imported.Index,
               imported.Title.c_str());
  return ExitOk;
}

int Describe(const std::string &file) {
  TPlainDispatcher dispatcher;
  TFFmpegVCL component(dispatcher);
  if (!component.LoadMediaLibraries()) {
    std::fprintf(stderr, "marvoconv: %s\n", component.LastErrorMessage().c_str());
    return ExitFailed;
  }
  TAVProbe &probe = component.Probe();
  if (!probe.LoadFile(file)) {
    // The probe's texts already name the file.
    std::fprintf(stderr, "marvoconv: %s\n", probe.LastError().c_str());
    return ExitFailed;
  }
  std::string text = probe.GetFileInfoText();
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::fputs(text.c_str(), stdout);
  return ExitOk;
}

int Main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const TCliOptions options = ParseArguments(args);
  if (options.Action != TCliAction::Help && options.Action != TCliAction::Version) {
    // Before anything reads the settings: a damaged file is set aside and the defaults are used.
    const std::string settings = GlobalObject().SettingsFile();
    const TDamagedSettings damaged = SetAsideDamagedSettings(settings);
    if (!damaged.KeptAs.empty())
      std::fprintf(stderr, "marvoconv: warning: %s\n", DamagedSettingsText(settings, damaged).c_str());
  }
  switch (options.Action) {
    case TCliAction::Help:
      std::fputs(UsageText().c_str(), stdout);
      return ExitOk;
    case TCliAction::Version:
      // As command-line programs say it: the program's name and the version, nothing else.
      std::printf("marvoconv %s\n", MARVO_VERSION);
      return ExitOk;
    case TCliAction::ListProfiles:
      return ListProfiles();
    case TCliAction::Info:
      return Describe(options.Files.front());
    case TCliAction::ExportProfile:
      return ExportProfileCommand(options);
    case TCliAction::ImportProfile:
      return ImportProfileCommand(options);
    case TCliAction::Convert:
    case TCliAction::Watch:
      break;
  }
  // A closed terminal or a reader that went away ends the run as an interrupt does: the running
  // files stop and no partial output is left.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, OnInterrupt);
  if (options.Action == TCliAction::Watch) return RunWatch(options, stdout, stderr);
  if (options.Queue.Given()) return RunQueueCommand(options, stdout, stderr);
  TConversionRun run(options, stdout, stderr);
  return run.Run();
}

}  // namespace

int main(int argc, char **argv) {
  // SVT-AV1 writes its settings to standard error past the libraries' log, a dozen lines for every
  // file, between our progress lines; its warnings and errors still come through. Set before any
  // thread starts, and never over the user's own choice.
  setenv("SVT_LOG", "2", 0);
  try {
    return Main(argc, argv);
  } catch (const ECliUsage &e) {
    std::fprintf(stderr, "marvoconv: %s\n", e.what());
    return ExitUsage;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "marvoconv: %s\n", e.what());
    return ExitFailed;
  }
}
