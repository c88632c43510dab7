#pragma once

namespace marvo {

// Whether the user's messages are Chinese: the first of LC_ALL, LC_MESSAGES and LANG that is set
// names a "zh" locale (the precedence of locale(7), which Qt's system locale follows too, so the
// windows speak Chinese exactly then).
bool ChineseMessageLocale();

}  // namespace marvo
