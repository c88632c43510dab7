/*
 * Builds a queue from the command line, or loads one and converts all or some of its items. A
 * conversion writes the queue's choices to a temporary settings file, points the global object at
 * it and then starts an ordinary conversion run with the options replaced by those of the queue.
 * The order matters, because the run has to find the queue's settings in place. Errors in a queue
 * file end as a message, a failed exit status and, where asked for, result files that say so.
 */
#include "cli/QueueCommand.h"

#include <cstdlib>
#include <filesystem>

#include "app/AutoJobs.h"
#include "app/DurationReader.h"
#include "app/EngineOptionTrust.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/LoudnessPlan.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/SettingsKeys.h"
#include "app/SlurmJobs.h"
#include "app/SourcePaths.h"
#include "cli/ConversionRun.h"
#include "cli/ProfileLookup.h"
#include "cli/QueueItems.h"
#include "cli/SlurmCommand.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "medialib/LibraryLoader.h"

namespace marvo::cli {

namespace {

namespace fs = std::filesystem;

// A settings file of the run's own, removed with its folder when the run ends: a queue converts
// with its own choices, and tasks of a job array share no settings file with each other or with
// the user.
class TPrivateSettings {
 public:
  TPrivateSettings() {
    // mkdtemp writes the generated name over the X's in the string itself, so `pattern` must be a
    // modifiable copy and holds the real path afterwards. The unique name keeps simultaneous runs
    // on one machine apart.
    std::string pattern = (fs::temp_directory_path() / "marvoqueue-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a private settings folder in " + fs::temp_directory_path().string());
    FFolder = pattern;
  }
  ~TPrivateSettings() {
    // The overload with an error code keeps the destructor from throwing; a folder that cannot be
    // removed is left behind without a message.
    std::error_code error;
    fs::remove_all(FFolder, error);
  }
  // A copy would remove the folder while the other object still uses it.
  TPrivateSettings(const TPrivateSettings &) = delete;
  TPrivateSettings &operator=(const TPrivateSettings &) = delete;
  std::string File() const { return FFolder + "/marvovideoconverter.ini"; }

 private:
  std::string FFolder;
};

// An explicit choice wins over the stored one, and "raw" is tested first because it is no
// catalogue title to look up. The stored number is checked here since it does not pass through
// ResolveProfile.
int ProfileOfArguments(const TCliOptions &options) {
  if (IsRawProfile(options.Profile)) return TQueue::RawProfile;
  if (!options.Profile.empty()) return ResolveProfile(options.Profile);
  const int stored = TIniFile(GlobalObject().SettingsFile())
                         .ReadInteger(settings::Section, settings::OutPutFormat, settings::OutPutFormatDefault);
  if (!IsProfileIndex(stored))
    throw ECliUsage(Format("the stored current profile %d is not in the catalogue; choose one with -p", stored));
  return stored;
}

std::string OutputFolderOfArguments(const TCliOptions &options, std::FILE *err) {
  if (!options.OutputFolder.empty()) return AbsoluteSourcePath(options.OutputFolder);
  return PrepareOutputFolder(GlobalObject().SettingsFile(), [err](const std::string &warning) {
    std::fprintf(err, "marvoconv: warning: %s\n", warning.c_str());
  });
}

// A job array's task tells its outcome in a file beside its log, since the cluster may keep no
// accounting of its own.
int Reported(const std::string &resultFile, int status) {
  if (!resultFile.empty()) WriteRunResult(resultFile, status);
  return status;
}

// Missing files do not stop the queue from being written with the rest: with one of three missing,
// it holds two items and the status is ExitFailed.
int SaveOnly(const TCliOptions &options, std::FILE *out, std::FILE *err) {
  bool allFound = true;
  const TQueue queue = QueueOfArguments(options, err, allFound);
  SaveQueue(options.Queue.SaveQueue, queue);
  std::fprintf(out, "%s\n", AbsoluteSourcePath(options.Queue.SaveQueue).c_str());
  return allFound ? ExitOk : ExitFailed;
}

}  // namespace

TQueue QueueOfArguments(const TCliOptions &options, std::FILE *err, bool &allFound) {
  const int profile = ProfileOfArguments(options);
  // A profile never saved gets its default choices now, so that the queue holds them.
  if (profile != TQueue::RawProfile) TProfileChoice(GlobalObject()).EnsureProfileSection(profile);
  std::vector<TlvFilesRecord> items;
  allFound = true;
  // Only for the lengths the window's list shows; a queue without them still converts.
  const bool probing = LoadLibraries(EngineLibrarySet);
  for (const std::string &file : options.Files) {
    const std::string source = AbsoluteSourcePath(file);
    if (!FileExists(source)) {
      std::fprintf(err, "marvoconv: %s: %s\n", file.c_str(),
                   DirectoryExists(source) ? "is a folder, not a media file" : "no such file");
      allFound = false;
      continue;
    }
    // A queue holds numbers: a crop to be found is found now.
    TlvFilesRecord row = RowOfArguments(options, source, [&](const std::string &note) {
      std::fprintf(err, "marvoconv: %s: note: %s\n", file.c_str(), note.c_str());
    });
    const TDurationResult length = probing ? TDurationReader::Probe(source) : TDurationResult();
    // Microseconds cut down to whole seconds: 90500000 gives 90. An unknown length, or one not
    // probed, is stored as 0.
    row.Duration = length.DurationUs > 0 ? static_cast<int>(length.DurationUs / 1000000) : 0;
    items.push_back(std::move(row));
  }
  if (items.empty()) throw EQueueFileError("none of the files exists; no queue was written");
  TQueue queue = QueueFromSettings(GlobalObject().SettingsFile(), profile, OutputFolderOfArguments(options, err),
                                   std::move(items));
  queue.Extension = options.Extension;
  queue.TwoPass = options.TwoPass;
  queue.EngineOptions = options.EngineOptions;
  TLoudnessRequest loudness;
  // Only what was given on the command line is set in the request; a gain of 0 counts as not
  // given.
  if (options.Normalize) loudness.Normalize = true;
  if (options.GainDb != 0) loudness.GainDb = options.GainDb;
  KeepLoudnessChoices(loudness, queue.ProfileSettings);
  ApplySoundOverride(queue, options.Sound);
  // Whoever a queue is handed to runs only the engine options any queue may carry: one saved with
  // more would be refused when it is run.
  std::vector<std::string> sources;
  // Taken from the queue because `items` was moved into it above and can no longer be read.
  for (const TlvFilesRecord &item : queue.Items) sources.push_back(item.SourceFile);
  for (const std::string &option : queue.EngineOptions) {
    const std::string reason = RefusedEngineOption(option, sources);
    if (!reason.empty())
      throw EQueueFileError("the engine option \"" + option + "\" cannot be kept in a queue (" + reason +
                            "); no queue was written");
  }
  return queue;
}

int ConvertQueue(const TQueue &queue, int item, const TCliOptions &options, std::FILE *out, std::FILE *err,
                 std::vector<std::string> *outputs) {
  const int count = static_cast<int>(queue.Items.size());
  // Items count from 1 and 0 stands for the whole queue, so in a queue of three, 3 is the last
  // valid number. Checked before any settings are changed.
  if (item > count) {
    std::fprintf(err, "marvoconv: the queue has no item %d (it holds %d)\n", item, count);
    return ExitUsage;
  }
  // Declared before `conversion` and so destroyed after it: the settings file exists for as long
  // as the run does.
  const TPrivateSettings privateSettings;
  ApplyQueueSettings(privateSettings.File(), queue);
  GlobalObject().SetSettingsFile(privateSettings.File());

  // Works on a copy, so the caller's options stay as they were. Fields not replaced below, such as
  // the job count, keep their command-line values.
  TCliOptions run = options;
  run.Profile = queue.Profile == TQueue::RawProfile ? "raw" : std::string();
  run.OutputFolder = queue.OutputFolder;
  run.Extension = queue.Extension;
  run.TwoPass = queue.TwoPass;
  run.EngineOptions = queue.EngineOptions;
  std::vector<TlvFilesRecord> rows;
  if (item > 0)
    rows.push_back(queue.Items[static_cast<size_t>(item - 1)]);
  else
    rows = queue.Items;
  run.Files.clear();
  // One file for each row in the same order, so that the rows handed over by SetRows line up with
  // Files.
  for (const TlvFilesRecord &row : rows) run.Files.push_back(row.SourceFile);
  // Counts the rows of this run, not the queue: a single item out of a hundred asks for the job
  // count of one file. It has to come before `rows` is moved away below.
  if (options.Queue.AutoJobs) run.Jobs = AutoJobCount(static_cast<int>(rows.size()), UsableCores());
  TConversionRun conversion(run, out, err);
  conversion.SetRows(std::move(rows));
  const int status = conversion.Run();
  if (outputs) *outputs = conversion.Outputs();
  return status;
}

// The order of the tests decides the command. --slurm comes before the test for an empty queue
// name, because it may also be given with plain files and would otherwise only save a queue.
int RunQueueCommand(const TCliOptions &options, std::FILE *out, std::FILE *err) {
  try {
    const TQueueOptions &queue = options.Queue;
    if (!queue.SlurmStatus.empty()) return SlurmStatus(queue.SlurmStatus, queue.Wait, out, err);
    if (queue.Slurm) return SubmitToSlurm(options, out, err);
    if (queue.Queue.empty()) return SaveOnly(options, out, err);
    const TQueue loaded = LoadQueue(queue.Queue);
    // The whole queue is one conversion run; a range goes through ConvertQueueItems. Either way
    // --result-file receives the one status that is returned.
    if (queue.Item == 0) return Reported(queue.ResultFile, ConvertQueue(loaded, 0, options, out, err));
    return Reported(queue.ResultFile, ConvertQueueItems(loaded, options, out, err));
  } catch (const EQueueFileError &e) {
    // Only queue file errors are turned into a status here; a usage error, such as an unknown
    // profile, goes on to the caller.
    std::fprintf(err, "marvoconv: %s\n", e.what());
    const TQueueOptions &queue = options.Queue;
    // The error ends the command as a whole, so each item asked for is marked as failed: "--item
    // 3-5" writes three result files. CheckQueueOptions has made sure that a prefix comes with an
    // item.
    if (!queue.ResultPrefix.empty())
      for (int item = queue.Item; item <= queue.LastItem; ++item)
        WriteRunResult(ItemResultFile(queue.ResultPrefix, item), ExitFailed);
    return Reported(queue.ResultFile, ExitFailed);
  }
}

}  // namespace marvo::cli
