#pragma once

#include <string>

namespace marvo::cli {

// The catalogue index named by `text`: a number from 0 to ProfileCount-1, or a part of one title
// (any case, runs of blanks counting as one). A whole title wins over titles that merely contain
// it. Throws ECliUsage for no match or several, naming the candidates.
int ResolveProfile(const std::string &text);

}  // namespace marvo::cli
