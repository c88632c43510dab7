/*
 * Sorts a file's bytes into text or not, and names the character set the decoder must be told. The
 * tests go from strict to loose: a UTF-16 mark or well-formed UTF-8 gives an empty name, then a
 * trial conversion through iconv decides on GB18030, and WINDOWS-1252 takes what remains.
 */
#include "player/SubtitleCharset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace marvo {

namespace {

bool HasUtf16Mark(const std::string &bytes) {
  return bytes.size() >= 2 &&
         ((static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
          (static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF));
}

bool ValidUtf8(const std::string &bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int follow;
    if (lead < 0x80)
      follow = 0;
    else if (lead >= 0xC2 && lead <= 0xDF)
      follow = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
      follow = 2;
    else if (lead >= 0xF0 && lead <= 0xF4)
      follow = 3;
    else
      return false;
    // A sequence cut off by the end fails: in 3 bytes, a lead at i = 2 with one follower gives 2 +
    // 1 >= 3. This also keeps the loop below inside the string.
    if (i + static_cast<size_t>(follow) >= bytes.size() && follow > 0) return false;
    for (int k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(follow) + 1;
  }
  return true;
}

// Every byte converts from `charset` to UTF-8.
bool ReadsAs(const std::string &bytes, const char *charset) {
  const iconv_t converter = iconv_open("UTF-8", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> in(bytes.begin(), bytes.end());
  // The converted text is thrown away, so each turn writes from the front again. The 16 spare
  // bytes hold at least one character even for a one-byte input, so a turn that ends in E2BIG has
  // still moved on.
  std::vector<char> out(bytes.size() * 2 + 16);
  char *inPointer = in.data();
  size_t inLeft = in.size();
  bool converted = true;
  while (inLeft > 0 && converted) {
    char *outPointer = out.data();
    size_t outLeft = out.size();
    // A full output buffer (E2BIG) only means another turn; anything else is a byte that is no
    // character of the set.
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG)
      converted = false;
  }
  iconv_close(converter);
  return converted;
}

}  // namespace

bool LooksLikeSubtitleText(const std::string &bytes) {
  if (bytes.empty()) return false;
  return HasUtf16Mark(bytes) || std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
}

std::string SubtitleCharset(const std::string &bytes) {
  if (HasUtf16Mark(bytes) || ValidUtf8(bytes)) return "";
  // The bytes C4 E3 get here because C4 asks for a follower and E3 & 0xC0 is 0xC0, not 0x80; as
  // GB18030 the pair is one character.
  if (ReadsAs(bytes, "GB18030")) return "GB18030";
  return "WINDOWS-1252";
}

}  // namespace marvo
