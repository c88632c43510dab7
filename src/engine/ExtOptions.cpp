#include <string>
#include <vector>

#include "common/Convert.h"
#include "engine/CustomFFmpeg.h"
#include "engine/TaskOptions.h"

namespace marvo {

namespace {

// The options that add a stream to the output opened last: they make sense only in the second pass.
bool AddsStream(const std::string &name) {
  return name == "newvideo" || name == "newaudio" || name == "newsubtitle";
}

std::string NormaliseLineBreaks(const std::string &text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

std::vector<TExtOptionLine> SplitExtOptions(const std::string &text) {
  std::vector<TExtOptionLine> lines;
  const std::string rest = NormaliseLineBreaks(Trim(text));
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find('\n', at);
    if (end == std::string::npos) end = rest.size();
    const std::string line = rest.substr(at, end - at);
    at = end + 1;
    // Only the first "=" separates: values such as "title=A=B" keep theirs.
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      lines.push_back({line, std::string()});
    else
      lines.push_back({line.substr(0, equals), line.substr(equals + 1)});
  }
  return lines;
}

void ApplyExtOptions(TCustomFFmpeg &engine, const std::string &text, bool secondPass) {
  for (const TExtOptionLine &line : SplitExtOptions(text)) {
    if (!secondPass && AddsStream(line.Name)) continue;
    engine.DispatchOption(line.Name, line.Value);
  }
}

}  // namespace marvo
