#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marvo::cli {

// Called for each option of a command line, in order: `arg` is the option as the checks and their
// messages name it ("-p" when the short form was typed, "--profile" for the long one, however it
// was abbreviated), and `value` gives its value (only for an option that takes one). A file
// comes with an empty `arg`, and `value` gives the file.
using TOptionHandler = std::function<void(const std::string &arg, const std::function<std::string()> &value)>;

// Reads marvoconv's command line (argv[1..]) with the C library's getopt_long, in the forms people
// type: "-p 42", "-p42", "-vj2", "--profile 42", "--profile=42" and any unambiguous abbreviation
// ("--prof 42"); "--" ends the options. Files may stand between options. Throws ECliUsage for an
// unknown or ambiguous option, a missing value, or a value given to an option that takes none.
void ParseOptions(const std::vector<std::string> &args, const TOptionHandler &handler);

}  // namespace marvo::cli
