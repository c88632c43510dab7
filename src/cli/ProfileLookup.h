#pragma once

#include <string>

namespace marvo::cli {

// The catalogue index named by `text`: a profile number (the built-in ones and the user's own), or a part of one title
// (any case, runs of blanks counting as one). A whole title wins over titles that merely contain
// it. Throws ECliUsage for no match or several, naming the candidates.
int ResolveProfile(const std::string &text);

}  // namespace marvo::cli
