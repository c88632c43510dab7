#pragma once

// What a subtitle file's bytes are: text at all, and in which character set. Files made on Chinese
// Windows are GBK, which the libraries' text decoders refuse unless told.

#include <string>

namespace marvo {

// Text in any 8-bit encoding has no NUL bytes; a picture or a program renamed to .srt has many.
// UTF-16 text (with its byte order mark) has them too, and is text.
bool LooksLikeSubtitleText(const std::string &bytes);

// The character set to hand the decoder: "" for UTF-8 (and UTF-16 with its mark, which the
// demuxer converts itself); "GB18030" (which covers GBK and GB2312) when the bytes read as that;
// else "WINDOWS-1252", in which every byte is a character.
std::string SubtitleCharset(const std::string &bytes);

}  // namespace marvo
