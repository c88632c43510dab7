/*
 * Reads the environment on every call to tell whether messages are Chinese.
 */
#include "common/MessageLocale.h"

#include <cstdlib>
#include <string>

namespace marvo {

bool ChineseMessageLocale() {
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(variable);
    if (!value || !*value) continue;
    const std::string locale = value;
    // The third character is checked so that zh_CN and zh.UTF-8 match but zha does not.
    return locale.rfind("zh", 0) == 0 && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.');
  }
  return false;
}

}  // namespace marvo
