/*
 * Converts the files arriving in a folder until a stop is requested. RunWatch settles the profile,
 * extension and output folder, loads the engine, and gives a TFolderWatcher its rules and the
 * handlers that report progress. Change notices and a repeating stop check both go through one
 * dispatcher, whose loop ends once the watcher reports that it has stopped. RequestWatchStop
 * reaches that loop only through an atomic flag.
 */
#include "cli/WatchRun.h"

#include <unistd.h>

#include <atomic>
#include <memory>

#include "app/BatchStart.h"
#include "app/FolderWatcher.h"
#include "app/GlobalUnit.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/SettingsKeys.h"
#include "app/UserProfiles.h"
#include "app/WatchChoice.h"
#include "cli/ConversionRun.h"
#include "cli/EngineOptionLines.h"
#include "cli/InotifyWatch.h"
#include "cli/ProfileLookup.h"
#include "common/Format.h"
#include "common/MainThreadDispatcher.h"
#include "common/Paths.h"
#include "engine/FFmpegVCL.h"

namespace marvo::cli {

namespace {

// Nothing clears this flag: a request made before the loop starts is still seen by the first
// check, and a later RunWatch in the same process would stop at its first check too.
std::atomic<bool> StopRequested{false};

// How often the main thread looks for a stop request.
constexpr int StopCheckMs = 100;
constexpr char RawExtension[] = "mkv";

void Say(std::FILE *stream, const std::string &text) {
  std::fprintf(stream, "%s\n", text.c_str());
  std::fflush(stream);
}

}  // namespace

// Stores a flag and nothing else, since a signal handler must not print, allocate or take locks.
// The check in RunWatch does the actual stopping, at its next turn.
void RequestWatchStop() {
  StopRequested = true;
}

int RunWatch(const TCliOptions &options, std::FILE *out, std::FILE *err) {
  const std::string settingsFile = GlobalObject().SettingsFile();
  const bool raw = IsRawProfile(options.Profile);
  // Stays -1 for a raw profile, which skips the catalogue lookup and takes RawExtension unless an
  // extension was given.
  int profile = -1;
  if (!raw) {
    profile = options.Profile.empty()
                  ? TIniFile(settingsFile)
                        .ReadInteger(settings::Section, settings::OutPutFormat, settings::OutPutFormatDefault)
                  : ResolveProfile(options.Profile);
    if (!IsProfileIndex(profile))
      throw ECliUsage(Format("the stored current profile %d is not in the catalogue; choose one with -p", profile));
    TProfileChoice(GlobalObject()).EnsureProfileSection(profile);
  }
  std::string extension = options.Extension;
  if (extension.empty()) extension = raw ? RawExtension : ProfileFileExt(LoadProfileDocument(GlobalObject()), profile);

  std::string output = options.OutputFolder;
  if (output.empty())
    output = PrepareOutputFolder(settingsFile,
                                 [&](const std::string &warning) { Say(err, "marvoconv: warning: " + warning); });

  // Declared before the component and the watcher, so it is destroyed after both.
  TPlainDispatcher dispatcher;
  TFFmpegVCL component(dispatcher);
  if (!component.LoadMediaLibraries()) {
    Say(err, "marvoconv: " + component.LastErrorMessage());
    return ExitFailed;
  }
  component.SetLogLevel(options.Verbose ? llInfo : llError);
  ApplyStoredPriority(component, TIniFile(settingsFile).Load());

  TWatchOptions watch;
  watch.Rules.Folder = WatchFolderName(options.Watch.Folder);
  watch.Rules.Recursive = options.Watch.Recursive;
  watch.Rules.OutputFolder = WatchFolderName(output);
  watch.Rules.DoneFolder = options.Watch.DoneFolder.empty() ? std::string() : WatchFolderName(options.Watch.DoneFolder);
  watch.Rules.SettleMs = options.Watch.SettleMs;
  watch.RescanMs = options.Watch.RescanMs;
  watch.Profile = profile;
  watch.Suffix = OutputSuffix(extension);
  watch.Jobs = options.Jobs;
  const std::vector<std::string> engineOptions = options.EngineOptions;
  // The option list is captured by value, so the callback owns its copy. Its `out` is the output
  // options, not the stream of the same name.
  watch.Adjust = [engineOptions](TInputOptions &, TOutputOptions &out) { AddEngineOptions(out, engineOptions); };

  // `stopped` and `notices` stand before the watcher because its handlers refer to both, so both
  // outlive it. `notices` starts null: making it needs the watcher, which in turn needs the
  // handlers, hence the null test in FoldersChanged.
  bool stopped = false;
  std::unique_ptr<TInotifyWatch> notices;
  TFolderWatcher::THandlers handlers;
  handlers.Started = [&](const std::string &source, const std::string &) {
    Say(err, "marvoconv: converting " + source);
  };
  // Standard output gets only the paths of successful outputs, one per line; failures and moves go
  // to standard error.
  handlers.Finished = [&](const std::string &source, const TWatchRecord &record, const std::string &moved) {
    if (!record.Ok) {
      Say(err, "marvoconv: " + source + ": " + record.Message);
      return;
    }
    Say(out, record.Output);
    if (!moved.empty()) Say(err, "marvoconv: moved " + source + " to " + moved);
  };
  handlers.Warning = [&](const std::string &message) { Say(err, "marvoconv: warning: " + message); };
  handlers.FoldersChanged = [&](const std::vector<std::string> &folders) {
    if (notices) notices->SetFolders(folders);
  };
  handlers.Stopped = [&] { stopped = true; };
  TFolderWatcher watcher(component, watch, handlers);
  // Made before the first look, so that nothing arriving meanwhile goes unnoticed.
  notices =
      std::make_unique<TInotifyWatch>([&dispatcher, &watcher] { dispatcher.Post([&watcher] { watcher.Changed(); }); });
  // Not fatal: without notices, new files are still found by the periodic rescan, only later.
  if (!notices->Ok()) Say(err, "marvoconv: warning: no change notices; the folder is looked at every rescan");
  notices->SetFolders({watch.Rules.Folder});
  if (const std::string problem = watcher.Start(); !problem.empty()) {
    Say(err, "marvoconv: " + problem);
    return ExitFailed;
  }
  Say(err, "marvoconv: watching " + watch.Rules.Folder + (watch.Rules.Recursive ? " and its subfolders" : "") +
               " into " + watch.Rules.OutputFolder + " (stop with Ctrl+C)");

  // Posts itself again every StopCheckMs until the watcher has stopped. It refers to itself by
  // reference, so `check` has to stay alive while the loop runs. The Stopping test keeps Stop from
  // being called again on each later round.
  std::function<void()> check = [&] {
    if (StopRequested && !watcher.Stopping()) {
      Say(err, "marvoconv: stopping");
      watcher.Stop();
    }
    if (!stopped) dispatcher.PostDelayed(StopCheckMs, check);
  };
  dispatcher.PostDelayed(StopCheckMs, check);
  // Stop only begins the ending; the loop keeps serving calls until the Stopped handler sets
  // `stopped`.
  dispatcher.RunUntil([&] { return stopped; });
  // No notice may reach the watcher once it goes; posted calls die with the dispatcher unrun.
  notices.reset();
  return ExitOk;
}

}  // namespace marvo::cli
