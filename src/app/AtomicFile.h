#pragma once

#include <optional>
#include <string>

namespace marvo {

// Whole content of a file, or nothing when it cannot be opened (missing, unreadable, a folder).
std::optional<std::string> ReadWholeFile(const std::string &path);

// Replaces the file at `path` with `content` so that a reader sees either the old or the new file,
// never a mix: the text goes to a temporary file in the same folder, is flushed to disk and then
// renamed over the target. Missing folders are created. A symbolic link is followed, so the file
// it points at is replaced and the link stays. An existing file keeps its permission bits.
// Throws std::runtime_error naming the path when the file cannot be written.
void WriteFileAtomically(const std::string &path, const std::string &content);

}  // namespace marvo
