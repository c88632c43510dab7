#pragma once

#include <string>
#include <vector>

namespace marvo::cli {

// What a program run by RunProgram gave.
struct TProgramResult {
  bool Started = false;  // false: it could not be run at all (Error says why)
  int Status = -1;       // its exit status; 128 + the signal when a signal ended it
  std::string Out;
  std::string Err;
  std::string Error;
};

// Runs `argv[0]` (looked up in PATH) with exactly these arguments, no shell between, and waits for
// it; its standard output and error are collected, its input is /dev/null.
TProgramResult RunProgram(const std::vector<std::string> &argv);

}  // namespace marvo::cli
