#pragma once

// The window program's own options: --help and --version answer on standard output and end the
// program before any window (or display) is needed; other names are files, folders or file URLs.

#include <QStringList>
#include <optional>

namespace marvo {

// When the command line asks for --help (-h) or --version before any "--", prints the answer and
// returns the exit status (0); otherwise nothing happens and the result is empty. Needs no display.
std::optional<int> AnswerInformationOption(int argc, char **argv);

// The command line left after Qt took its own options: the names to add, without a "--" that ends
// the options; `unknown` gets the first other argument that starts with "--" before it.
struct TWindowArguments {
  QStringList Names;
  QString Unknown;
};
TWindowArguments ParseWindowArguments(const QStringList &arguments);

}  // namespace marvo
