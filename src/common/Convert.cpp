/*
 * Parses integers and decimal numbers from text and offers a few text helpers. ParseInteger does
 * the work for both integer widths, with the permitted range passed in; the throwing and fallback
 * forms are thin layers over the same parsers, so they accept the same texts. A parser that
 * answers false leaves its output argument unchanged.
 */
#include "common/Convert.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>

#include "common/Format.h"

namespace marvo {

namespace {

// Blanks are skipped only in front, so a trailing blank fails as a non-digit. The sign comes
// before the base prefix: "-$10" gives -16.
bool ParseInteger(const std::string &text, int64_t minValue, int64_t maxValue, int64_t &value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses text without digits, such as "", "-", "$" or "0x".
  if (i >= text.size()) return false;
  // Accumulate as unsigned magnitude so that the most negative value is representable.
  uint64_t magnitude = 0;
  // Adding 1 before negating avoids overflow at the lowest value: for INT_MIN the limit becomes
  // 2147483647 + 1 = 2147483648.
  const uint64_t limit = negative ? static_cast<uint64_t>(-(minValue + 1)) + 1 : static_cast<uint64_t>(maxValue);
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c)) {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = std::tolower(c) - 'a' + 10;
    } else {
      return false;
    }
    // Tested before multiplying, so the magnitude can neither wrap nor pass the limit. With limit
    // 2147483647 and magnitude 214748364, digit 7 passes (214748364 is not above 214748364) and
    // digit 8 fails (the quotient drops to 214748363).
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // The subtraction is unsigned, so a magnitude of 2^63 becomes INT64_MIN without signed overflow.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string &text, int &value) {
  int64_t v = 0;
  if (!ParseInteger(text, INT_MIN, INT_MAX, v)) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(const std::string &text) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(Format("'%s' is not a valid integer value", text.c_str()));
  return value;
}

int64_t StrToInt64(const std::string &text) {
  int64_t value = 0;
  if (!ParseInteger(text, INT64_MIN, INT64_MAX, value))
    throw EConvertError(Format("'%s' is not a valid integer value", text.c_str()));
  return value;
}

int StrToIntDef(const std::string &text, int fallback) {
  int value = 0;
  return TryStrToInt(text, value) ? value : fallback;
}

bool TryStrToFloat(const std::string &text, double &value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  // Only plain decimal notation: no hexadecimal floats, infinities or NaNs.
  for (char c : trimmed) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
      return false;
  }
  // strtod follows the C locale's decimal point; the program never changes LC_NUMERIC.
  char *end = nullptr;
  const double v = std::strtod(trimmed.c_str(), &end);
  // strtod stops at the first character it cannot use; "1.5e" and "1-2" pass the character test
  // but leave a remainder and are refused here.
  if (end == trimmed.c_str() || *end != '\0') return false;
  value = v;
  return true;
}

double StrToFloat(const std::string &text) {
  double value = 0;
  if (!TryStrToFloat(text, value))
    throw EConvertError(Format("'%s' is not a valid floating point value", text.c_str()));
  return value;
}

// Strips control characters as well as spaces. The unsigned comparison keeps bytes above 127 from
// counting as blanks where char is signed.
std::string Trim(const std::string &text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string LowerCase(const std::string &text) {
  std::string out = text;
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameText(const std::string &a, const std::string &b) {
  return LowerCase(a) == LowerCase(b);
}

}  // namespace marvo
