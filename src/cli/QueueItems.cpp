#include "cli/QueueItems.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/SlurmJobs.h"
#include "cli/ConversionRun.h"
#include "cli/QueueCommand.h"
#include "common/Paths.h"

namespace marvo::cli {

namespace {

// The output of an earlier run of this item, when that run converted it and the output is still
// there; else empty.
std::string DoneBefore(const std::string &resultFile) {
  TRunResult result;
  if (!ReadRunResult(resultFile, result) || result.Status != ExitOk || result.Output.empty()) return std::string();
  return FileExists(result.Output) ? result.Output : std::string();
}

}  // namespace

int ConvertQueueItems(const TQueue &queue, const TCliOptions &options, std::FILE *out, std::FILE *err) {
  const TQueueOptions &given = options.Queue;
  const int count = static_cast<int>(queue.Items.size());
  if (given.LastItem > count) {
    std::fprintf(err, "marvoconv: the queue has no item %d (it holds %d)\n", given.LastItem, count);
    return ExitUsage;
  }
  const std::string &prefix = given.ResultPrefix;
  // What an earlier run of these items left as failed is no longer true once this run starts: the
  // job's status then counts them as running or pending until this run reaches them.
  if (!prefix.empty())
    for (int item = given.Item; item <= given.LastItem; ++item)
      if (DoneBefore(ItemResultFile(prefix, item)).empty()) std::remove(ItemResultFile(prefix, item).c_str());

  int status = ExitOk;
  for (int item = given.Item; item <= given.LastItem; ++item) {
    // Standard output (a file under Slurm) is written before the heading, so the log reads in order.
    std::fflush(out);
    std::fprintf(err, "%s\n", ItemHeading(item, count, queue.Items[static_cast<size_t>(item - 1)].SourceFile).c_str());
    std::fflush(err);
    const std::string resultFile = prefix.empty() ? std::string() : ItemResultFile(prefix, item);
    if (const std::string done = resultFile.empty() ? std::string() : DoneBefore(resultFile); !done.empty()) {
      std::fprintf(err, "already converted by an earlier run\n");
      std::fprintf(out, "%s\n", done.c_str());
      continue;
    }
    std::vector<std::string> outputs;
    const int itemStatus = ConvertQueue(queue, item, options, out, err, &outputs);
    if (!resultFile.empty()) WriteRunResult(resultFile, itemStatus, outputs.empty() ? std::string() : outputs.front());
    if (itemStatus == ExitInterrupted) return ExitInterrupted;
    if (itemStatus != ExitOk) status = ExitFailed;
  }
  std::fflush(out);
  return status;
}

}  // namespace marvo::cli
