#pragma once

#include <string>
#include <vector>

namespace marvo {
struct TOutputOptions;
}

namespace marvo::cli {

// Hands the --engine NAME=VALUE options to the output so that the engine applies them after the
// profile's fields, and so overrides them.
void AddEngineOptions(TOutputOptions &out, const std::vector<std::string> &options);

}  // namespace marvo::cli
