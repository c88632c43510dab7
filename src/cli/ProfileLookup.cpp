/*
 * Finds a profile from what the user typed, by number when the text is all digits and by title
 * otherwise. Both ways search the built-in profiles first and the user's own after them, and
 * titles are compared in a normalised form.
 */
#include "cli/ProfileLookup.h"

#include <vector>

#include "app/ProfileCatalogue.h"
#include "app/UserProfiles.h"
#include "cli/CliArguments.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo::cli {

namespace {

// Trims and lower-cases, then turns each run of spaces and tabs into one space: "Fast \t HD"
// becomes "fast hd".
std::string MatchForm(const std::string &text) {
  std::string result;
  for (char c : LowerCase(Trim(text))) {
    if (c == ' ' || c == '\t') {
      if (!result.empty() && result.back() == ' ') continue;
      c = ' ';
    }
    result += c;
  }
  return result;
}

}  // namespace

int ResolveProfile(const std::string &text) {
  const std::string wanted = MatchForm(text);
  std::vector<int> profiles;
  for (int i = 0; i < ProfileCount; ++i) profiles.push_back(i);
  for (const TUserProfile &profile : ReadUserProfiles()) profiles.push_back(profile.Index);
  bool digits = !wanted.empty();
  for (char c : wanted) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    // More than three digits become -1 without being converted, so a long number cannot overflow.
    // Digits are never tried as part of a title.
    const int index = wanted.size() <= 3 ? StrToInt(wanted) : -1;
    if (!IsProfileIndex(index))
      throw ECliUsage(Format("no profile number %s (profiles are 0 to %d)", text.c_str(), profiles.back()));
    return index;
  }

  std::vector<int> matches;
  for (int i : profiles) {
    const std::string title = MatchForm(ProfileTitle(i));
    // An exact title ends the search even when partial matches were collected before it, so
    // `matches` may be judged only after the whole loop.
    if (title == wanted) return i;
    if (title.find(wanted) != std::string::npos) matches.push_back(i);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) throw ECliUsage("unknown profile '" + text + "' (see --list-profiles)");
  std::string names;
  for (size_t k = 0; k < matches.size() && k < 5; ++k)
    names += Format("%s%d \"%s\"", k ? ", " : "", matches[k], Trim(ProfileTitle(matches[k])).c_str());
  // Five candidates are spelled out; with eight matches the list ends in "and 3 more".
  if (matches.size() > 5) names += Format(" and %zu more", matches.size() - 5);
  throw ECliUsage("profile '" + text + "' matches several profiles: " + names +
                  "; give more of the title or the number");
}

}  // namespace marvo::cli
