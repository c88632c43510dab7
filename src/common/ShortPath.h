#pragma once

// Long file names shortened for a label of fixed width.

#include <cstddef>
#include <string>

namespace marvo {

// `path` itself when it has at most `longestWhole` characters, else its first `kept` characters, ".."
// and its extension with the dot. Characters, not bytes: a name in Chinese is never cut inside a
// character.
std::string ShortPath(const std::string &path, size_t longestWhole, size_t kept);

}  // namespace marvo
