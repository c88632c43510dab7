#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace marvo {

// The conversion error of the platform's number parsing: its message is
// "'<text>' is not a valid integer value" or "'<text>' is not a valid floating point value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decimal integer (leading blanks, optional sign; "$" or "0x" hexadecimal), whole text consumed,
// within the 32-bit range. Anything else raises EConvertError.
int StrToInt(const std::string &text);
int64_t StrToInt64(const std::string &text);
bool TryStrToInt(const std::string &text, int &value);
int StrToIntDef(const std::string &text, int fallback);

// Decimal number with "." as separator and an optional exponent; blanks around it are allowed.
double StrToFloat(const std::string &text);
bool TryStrToFloat(const std::string &text, double &value);

std::string Trim(const std::string &text);
std::string LowerCase(const std::string &text);
bool SameText(const std::string &a, const std::string &b);

}  // namespace marvo
