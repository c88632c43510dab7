/*
 * Appends option lines to LateOptions with a line feed between them, keeping any text already
 * there.
 */
#include "cli/EngineOptionLines.h"

#include "engine/TaskOptions.h"

namespace marvo::cli {

void AddEngineOptions(TOutputOptions &out, const std::vector<std::string> &options) {
  for (const std::string &line : options) {
    if (!out.LateOptions.empty()) out.LateOptions += "\n";
    out.LateOptions += line;
  }
}

}  // namespace marvo::cli
