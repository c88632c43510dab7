#include "cli/OptionParser.h"

#include <getopt.h>

#include <iterator>

#include "cli/CliArguments.h"

namespace marvo::cli {

namespace {

struct TOptionName {
  const char *Long;
  bool TakesValue;
  char Short;  // 0: none
};

// Every option of marvoconv. The checks of the values are the parsers' (CliArguments,
// WatchArguments, QueueArguments); this list only says how each is written.
constexpr TOptionName OptionNames[] = {
    {"profile", true, 'p'},
    {"output", true, 'o'},
    {"ext", true, 0},
    {"jobs", true, 'j'},
    {"start", true, 0},
    {"length", true, 0},
    {"crop", true, 0},
    {"engine", true, 0},
    {"two-pass", false, 0},
    {"deinterlace", true, 0},
    {"denoise", true, 0},
    {"deblock", false, 0},
    {"sharpen", true, 0},
    {"grayscale", false, 0},
    {"flip", true, 0},
    {"normalize", false, 0},
    {"gain", true, 0},
    {"audio-lang", true, 0},
    {"audio-track", true, 0},
    {"audio-copy", false, 0},
    {"mixdown", true, 0},
    {"verbose", false, 'v'},
    {"watch", true, 0},
    {"recursive", false, 0},
    {"done-folder", true, 0},
    {"settle", true, 0},
    {"rescan", true, 0},
    {"save-queue", true, 0},
    {"queue", true, 0},
    {"item", true, 0},
    {"result-file", true, 0},
    {"result-prefix", true, 0},
    {"slurm", false, 0},
    {"slurm-opt", true, 0},
    {"slurm-items-per-task", true, 0},
    {"slurm-status", true, 0},
    {"wait", false, 0},
    {"list-profiles", false, 0},
    {"export-profile", true, 0},
    {"import-profile", true, 0},
    {"info", true, 0},
    {"help", false, 'h'},
    {"version", false, 0},
};
constexpr int OptionCount = static_cast<int>(std::size(OptionNames));

// getopt_long's code of an option: its short letter, else a number past every letter.
constexpr int LongOnlyBase = 256;
int CodeOf(int index) {
  return OptionNames[index].Short ? OptionNames[index].Short : LongOnlyBase + index;
}
int IndexOfCode(int code) {
  for (int i = 0; i < OptionCount; ++i)
    if (CodeOf(i) == code) return i;
  return -1;
}

// The long options that "--NAME" (without its "=value") can mean: the one of that name, else
// those it abbreviates.
std::vector<int> Meanings(const std::string &name) {
  std::vector<int> found;
  for (int i = 0; i < OptionCount; ++i) {
    const std::string full = OptionNames[i].Long;
    if (full == name) return {i};
    if (full.rfind(name, 0) == 0) found.push_back(i);
  }
  return found;
}

// The message for what getopt_long refused: `code` is its optopt (0 for a long option it could not
// name), `element` the last argument it took up, which is the refused one for a long option. A
// short letter refused inside a group ("-vx") leaves getopt_long within the group, so `element` may
// then be the argument before; a long one is only blamed when it names the refused code.
ECliUsage Refusal(const std::string &element, int code, bool missingValue) {
  const std::string name = element.rfind("--", 0) == 0 ? element.substr(2, element.find('=') - 2) : std::string();
  const std::vector<int> meanings = name.empty() ? std::vector<int>() : Meanings(name);
  if (!name.empty() && (code == 0 || (meanings.size() == 1 && CodeOf(meanings[0]) == code))) {
    if (missingValue && meanings.size() == 1)
      return ECliUsage("option --" + std::string(OptionNames[meanings[0]].Long) + " needs a value");
    if (meanings.size() == 1 && element.find('=') != std::string::npos && !OptionNames[meanings[0]].TakesValue)
      return ECliUsage("option --" + std::string(OptionNames[meanings[0]].Long) + " takes no value");
    if (meanings.size() > 1) {
      std::string candidates;
      for (int i : meanings) candidates += (candidates.empty() ? "--" : ", --") + std::string(OptionNames[i].Long);
      return ECliUsage("ambiguous option --" + name + ": it could be " + candidates);
    }
    return ECliUsage("unknown option --" + name + " (see --help)");
  }
  const std::string option = "-" + std::string(1, static_cast<char>(code));
  if (missingValue) return ECliUsage("option " + option + " needs a value");
  return ECliUsage("unknown option " + option + " (see --help)");
}

}  // namespace

void ParseOptions(const std::vector<std::string> &args, const TOptionHandler &handler) {
  std::vector<option> longOptions;
  // "-": files come back in their place among the options (whatever POSIXLY_CORRECT says);
  // ":": a missing value is told apart from an unknown option.
  std::string shortOptions = "-:";
  for (int i = 0; i < OptionCount; ++i) {
    const TOptionName &name = OptionNames[i];
    longOptions.push_back({name.Long, name.TakesValue ? required_argument : no_argument, nullptr, CodeOf(i)});
    if (name.Short) shortOptions += std::string(1, name.Short) + (name.TakesValue ? ":" : "");
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> storage = {"marvoconv"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // getopt_long keeps its place in globals: 0 starts it afresh, and it prints nothing itself.
  optind = 0;
  opterr = 0;
  for (;;) {
    int longIndex = -1;
    const int code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
    if (code == -1) break;
    const std::string value = optarg ? optarg : "";
    const auto valueOf = [&value]() { return value; };
    if (code == 1) {
      handler("", valueOf);
      continue;
    }
    if (code == '?' || code == ':') {
      const std::string element = optind > 0 && optind <= argc ? storage[optind - 1] : std::string();
      throw Refusal(element, optopt, code == ':');
    }
    const int index = longIndex >= 0 ? longIndex : IndexOfCode(code);
    const bool typedLong = longIndex >= 0;
    const std::string arg = typedLong || !OptionNames[index].Short ? "--" + std::string(OptionNames[index].Long)
                                                                   : "-" + std::string(1, OptionNames[index].Short);
    handler(arg, valueOf);
  }
  // What follows "--" is files only.
  for (int i = optind; i < argc; ++i) {
    const std::string file = storage[i];
    handler("", [&file]() { return file; });
  }
}

}  // namespace marvo::cli
