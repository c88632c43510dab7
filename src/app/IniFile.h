#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvo {

// No INI file of this program comes near this size (a queue of the largest batch, 100000 files,
// takes about 30 MB); a larger one is not read, so that a damaged or hostile file cannot take the
// machine's memory (parsed, a file takes several times its size).
inline constexpr uint64_t MaxIniFileBytes = 64u << 20;

// Raised when a write cannot reach the file, or when a section, key or value cannot be written
// without changing the file's structure (line breaks, "=" in a key, "]" in a section name).
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of one INI file held in memory. Section and key names match without regard to ASCII
// case; the first section of a name that holds the key answers. Lines that are not understood
// (comments starting with ";" or "#", blank lines, stray text) are kept as they are, so a rewrite
// changes only what was set. Values are read with the blanks around them removed.
class TIniDocument {
 public:
  TIniDocument() = default;
  // Accepts "\n" and "\r\n" line ends and a leading UTF-8 byte order mark.
  static TIniDocument Parse(const std::string &text);
  // Lines joined with "\n"; a byte order mark that was read is written back.
  std::string Text() const;

  bool SectionExists(const std::string &section) const;
  bool ValueExists(const std::string &section, const std::string &key) const;
  std::optional<std::string> Value(const std::string &section, const std::string &key) const;
  // The line (counted from 1) that answers (section, key), for messages; 0 when there is none.
  int LineNumber(const std::string &section, const std::string &key) const;
  // Section names in file order, each name once, spelled as first written.
  std::vector<std::string> Sections() const;
  // Keys of every section of that name, in file order, spelled as written.
  std::vector<std::string> Keys(const std::string &section) const;
  // Every section as a document of its own (its headings and lines; a name written twice gives one
  // document), keyed by the name in lower case. Each lookup above walks the whole file, so reading
  // a file of a thousand sections key by key costs a thousand times more than reading the parts.
  std::map<std::string, TIniDocument> SplitSections() const;

  std::string ReadString(const std::string &section, const std::string &key, const std::string &fallback) const;
  // A missing key or a text that is not an integer reads as `fallback`.
  int ReadInteger(const std::string &section, const std::string &key, int fallback) const;
  // A flag is on only when it reads as the integer 1 (a missing or invalid key reads as `fallback`).
  bool ReadBool(const std::string &section, const std::string &key, bool fallback) const;

  // Replaces the value where the key exists (keeping the key's spelling and place), otherwise adds
  // the key at the end of the section, adding the section at the end of the file when needed.
  void WriteString(const std::string &section, const std::string &key, const std::string &value);
  void WriteInteger(const std::string &section, const std::string &key, int value);
  void WriteBool(const std::string &section, const std::string &key, bool value);
  // True when something was removed.
  bool DeleteKey(const std::string &section, const std::string &key);
  // Removes every section of that name with all its lines.
  bool EraseSection(const std::string &section);

 private:
  enum class TLineKind { Section, Pair, Other };
  struct TLine {
    TLineKind Kind = TLineKind::Other;
    std::string Raw;    // the line as it is written to the file
    std::string Name;   // section name or key, blanks removed
    std::string Value;  // value of a pair, blanks removed
  };
  static TLine ParseLine(const std::string &raw);
  // Index of the pair line answering (section, key), or -1.
  int FindPair(const std::string &section, const std::string &key) const;

  std::vector<TLine> FLines;
  bool FByteOrderMark = false;
};

// An INI file addressed by its path. Nothing is cached: every read opens and parses the file, every
// write reads it, changes it and replaces it atomically (see WriteFileAtomically), so each access
// sees the last completed write and a reader never sees a half-written file. A missing or
// unreadable file, and one larger than MaxIniFileBytes, reads as empty; the first write creates it
// with its folder (a write never replaces a file too large to be read: it throws instead). Writes from
// different threads of the process, and from different processes (a lock file beside the file,
// ".<name>.lock"), are serialised, so none is lost.
class TIniFile {
 public:
  explicit TIniFile(std::string path) : FPath(std::move(path)) {}
  const std::string &FileName() const { return FPath; }

  // The file as it is now (empty when missing).
  TIniDocument Load() const;

  bool SectionExists(const std::string &section) const { return Load().SectionExists(section); }
  bool ValueExists(const std::string &section, const std::string &key) const {
    return Load().ValueExists(section, key);
  }
  std::vector<std::string> Sections() const { return Load().Sections(); }
  std::vector<std::string> Keys(const std::string &section) const { return Load().Keys(section); }
  std::string ReadString(const std::string &section, const std::string &key, const std::string &fallback) const {
    return Load().ReadString(section, key, fallback);
  }
  int ReadInteger(const std::string &section, const std::string &key, int fallback) const {
    return Load().ReadInteger(section, key, fallback);
  }
  bool ReadBool(const std::string &section, const std::string &key, bool fallback) const {
    return Load().ReadBool(section, key, fallback);
  }

  // Each of these is one atomic rewrite of the file; they throw EIniFileException on failure.
  void WriteString(const std::string &section, const std::string &key, const std::string &value);
  void WriteInteger(const std::string &section, const std::string &key, int value);
  void WriteBool(const std::string &section, const std::string &key, bool value);
  void DeleteKey(const std::string &section, const std::string &key);
  void EraseSection(const std::string &section);

  // Several changes as one atomic rewrite: `edit` receives the current content; the file is
  // replaced only when `edit` returns true. An exception from `edit` leaves the file untouched.
  void Update(const std::function<bool(TIniDocument &)> &edit);

 private:
  std::string FPath;
};

}  // namespace marvo
