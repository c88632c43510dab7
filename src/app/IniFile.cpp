/*
 * Keeps an INI file as a list of lines, each with its raw text and what was parsed from it.
 * Lookups use the parsed names, Text() writes the raw texts, and an edit therefore has to set
 * both. TIniFile adds the disk: reads go through Load, and its writing methods all end in Update,
 * which locks, reads, edits and replaces the file in that order.
 */
#include "app/IniFile.h"

#include <mutex>

#include "app/AtomicFile.h"
#include "common/Convert.h"
#include "common/Format.h"

namespace marvo {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Writers read, change and replace the whole file; two of them interleaving would lose one change.
std::mutex &WriterLock() {
  // One lock serves all paths in the process. It is not recursive, so an edit passed to
  // TIniFile::Update must not call a writing method of any TIniFile.
  static std::mutex lock;
  return lock;
}

bool HasLineBreakOrNul(const std::string &text) {
  // The length is given because the NUL in the literal would otherwise end the set after two
  // characters.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Names must read back as written: no surrounding blanks, nothing that the parser would take as
// structure. Otherwise a value chosen by a user (a folder name, say) could add keys or sections.
void CheckSectionName(const std::string &section) {
  // ParseLine ends a name at the first "]", so "a]b" would read back as "a".
  if (section.empty() || Trim(section) != section || HasLineBreakOrNul(section) ||
      section.find(']') != std::string::npos)
    throw EIniFileException(Format("Invalid INI section name '%s'", section.c_str()));
}

void CheckKeyName(const std::string &key) {
  // ParseLine splits at the first "=": key "a=b" with value 1 would read back as key "a" with
  // value "b=1". A leading "[", ";" or "#" would turn the line into a heading or a comment.
  if (key.empty() || Trim(key) != key || HasLineBreakOrNul(key) || key.find('=') != std::string::npos ||
      key[0] == '[' || key[0] == ';' || key[0] == '#')
    throw EIniFileException(Format("Invalid INI key name '%s'", key.c_str()));
}

void CheckValue(const std::string &key, const std::string &value) {
  if (HasLineBreakOrNul(value))
    throw EIniFileException(Format("The value of INI key '%s' must not contain a line break", key.c_str()));
}

}  // namespace

TIniDocument::TLine TIniDocument::ParseLine(const std::string &raw) {
  TLine line;
  line.Raw = raw;
  const std::string text = Trim(raw);
  if (text.empty() || text[0] == ';' || text[0] == '#') return line;
  if (text[0] == '[') {
    const auto close = text.find(']');
    line.Kind = TLineKind::Section;
    // Text after the "]" is ignored, and without a "]" the rest of the line is the name: "[ab] x"
    // and "[ab" both give "ab".
    line.Name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  const auto equals = text.find('=');
  // A line that starts with "=" has no key and stays as other text.
  if (equals == std::string::npos || equals == 0) return line;
  line.Kind = TLineKind::Pair;
  line.Name = Trim(text.substr(0, equals));
  line.Value = Trim(text.substr(equals + 1));
  return line;
}

TIniDocument TIniDocument::Parse(const std::string &text) {
  TIniDocument doc;
  size_t pos = 0;
  if (text.compare(0, 3, kByteOrderMark) == 0) {
    doc.FByteOrderMark = true;
    pos = 3;
  }
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    // The last line may lack its line end; pos then passes the size and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    // Only the "\n" was cut off, so the "\r" of a "\r\n" is dropped here, and Text() writes such
    // lines with "\n" alone.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    doc.FLines.push_back(ParseLine(raw));
    pos = end + 1;
  }
  return doc;
}

std::string TIniDocument::Text() const {
  std::string text = FByteOrderMark ? kByteOrderMark : "";
  for (const TLine &line : FLines) {
    text += line.Raw;
    text += '\n';
  }
  return text;
}

// The section flag is set anew at each heading, so later sections of the same name are searched
// too. Of duplicate keys the first one answers.
int TIniDocument::FindPair(const std::string &section, const std::string &key) const {
  bool inSection = false;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const TLine &line = FLines[i];
    if (line.Kind == TLineKind::Section)
      inSection = SameText(line.Name, section);
    else if (inSection && line.Kind == TLineKind::Pair && SameText(line.Name, key))
      return static_cast<int>(i);
  }
  return -1;
}

bool TIniDocument::SectionExists(const std::string &section) const {
  for (const TLine &line : FLines)
    if (line.Kind == TLineKind::Section && SameText(line.Name, section)) return true;
  return false;
}

bool TIniDocument::ValueExists(const std::string &section, const std::string &key) const {
  return FindPair(section, key) >= 0;
}

std::optional<std::string> TIniDocument::Value(const std::string &section, const std::string &key) const {
  const int i = FindPair(section, key);
  if (i < 0) return std::nullopt;
  return FLines[static_cast<size_t>(i)].Value;
}

int TIniDocument::LineNumber(const std::string &section, const std::string &key) const {
  return FindPair(section, key) + 1;
}

std::vector<std::string> TIniDocument::Sections() const {
  std::vector<std::string> names;
  for (const TLine &line : FLines) {
    if (line.Kind != TLineKind::Section) continue;
    bool known = false;
    for (const std::string &name : names) known = known || SameText(name, line.Name);
    if (!known) names.push_back(line.Name);
  }
  return names;
}

std::vector<std::string> TIniDocument::Keys(const std::string &section) const {
  std::vector<std::string> keys;
  bool inSection = false;
  for (const TLine &line : FLines) {
    if (line.Kind == TLineKind::Section)
      inSection = SameText(line.Name, section);
    else if (inSection && line.Kind == TLineKind::Pair)
      keys.push_back(line.Name);
  }
  return keys;
}

std::map<std::string, TIniDocument> TIniDocument::SplitSections() const {
  std::map<std::string, TIniDocument> parts;
  // Points into the map, which is safe to keep across insertions because std::map does not move
  // its elements.
  TIniDocument *current = nullptr;
  for (const TLine &line : FLines) {
    // "[A]" and "[a]" share the key "a", so the lines of the second are appended to the first's
    // document.
    if (line.Kind == TLineKind::Section) current = &parts[LowerCase(line.Name)];
    // Lines before the first heading belong to no section, as for the lookups.
    if (current) current->FLines.push_back(line);
  }
  return parts;
}

std::string TIniDocument::ReadString(const std::string &section, const std::string &key,
                                     const std::string &fallback) const {
  return Value(section, key).value_or(fallback);
}

int TIniDocument::ReadInteger(const std::string &section, const std::string &key, int fallback) const {
  const auto value = Value(section, key);
  return value ? StrToIntDef(*value, fallback) : fallback;
}

bool TIniDocument::ReadBool(const std::string &section, const std::string &key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) == 1;
}

void TIniDocument::WriteString(const std::string &section, const std::string &key, const std::string &value) {
  // All three checks come before the first change, so a throw leaves the document as it was.
  CheckSectionName(section);
  CheckKeyName(key);
  CheckValue(key, value);

  if (const int found = FindPair(section, key); found >= 0) {
    TLine &line = FLines[static_cast<size_t>(found)];
    // Rebuilt from the parsed name, so blanks around the key and the "=" are lost: "  Key = old"
    // becomes "Key=new".
    line.Raw = line.Name + "=" + value;
    // Trimmed as ParseLine would do it, so that a lookup now and one after a reload agree.
    line.Value = Trim(value);
    return;
  }

  TLine pair;
  pair.Kind = TLineKind::Pair;
  pair.Name = key;
  pair.Value = Trim(value);
  pair.Raw = key + "=" + value;

  // New keys go after the last key or other text of the first section of that name, so that the
  // blank line separating it from the next section stays in place.
  int insertAt = -1;
  bool inSection = false;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const TLine &line = FLines[i];
    if (line.Kind == TLineKind::Section) {
      // The next heading ends the search, even one that repeats the same name.
      if (insertAt >= 0) break;
      inSection = SameText(line.Name, section);
      if (inSection) insertAt = static_cast<int>(i) + 1;
    } else if (inSection && !Trim(line.Raw).empty()) {
      // With "[s]", "a=1", a blank line and "[t]", this moves from 1 to 2, and the new key lands
      // before the blank line.
      insertAt = static_cast<int>(i) + 1;
    }
  }
  if (insertAt >= 0) {
    FLines.insert(FLines.begin() + insertAt, pair);
    return;
  }

  // Sets the new section apart with a blank line, unless the document is empty or already ends in
  // one.
  if (!FLines.empty() && !Trim(FLines.back().Raw).empty()) FLines.push_back(ParseLine(""));
  TLine header;
  header.Kind = TLineKind::Section;
  header.Name = section;
  header.Raw = "[" + section + "]";
  FLines.push_back(header);
  FLines.push_back(pair);
}

void TIniDocument::WriteInteger(const std::string &section, const std::string &key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniDocument::WriteBool(const std::string &section, const std::string &key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniDocument::DeleteKey(const std::string &section, const std::string &key) {
  // Only the answering line goes. A duplicate further down, if there is one, answers from then on.
  const int found = FindPair(section, key);
  if (found < 0) return false;
  FLines.erase(FLines.begin() + found);
  return true;
}

bool TIniDocument::EraseSection(const std::string &section) {
  std::vector<TLine> kept;
  bool erasing = false;
  bool erased = false;
  for (TLine &line : FLines) {
    // The flag holds until the next heading, so the comments and blank lines below an erased
    // heading go with it, while lines before the first heading stay.
    if (line.Kind == TLineKind::Section) erasing = SameText(line.Name, section);
    if (erasing) {
      erased = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  FLines = std::move(kept);
  return erased;
}

TIniDocument TIniFile::Load() const {
  const auto head = ReadFileHead(FPath, MaxIniFileBytes);
  return head && head->Whole ? TIniDocument::Parse(head->Text) : TIniDocument();
}

void TIniFile::Update(const std::function<bool(TIniDocument &)> &edit) {
  // Threads queue here before the lock between processes is taken. Both are held until the
  // function returns, which makes the read and the replacement one step for other writers.
  std::lock_guard<std::mutex> guard(WriterLock());
  // Another process (the window, another marvoconv) may be in the middle of its own cycle.
  const TFileWriteLock processes(FPath);
  // Has to follow the locks, since content read earlier could miss another writer's change.
  const auto head = ReadFileHead(FPath, MaxIniFileBytes);
  if (head && !head->Whole)
    throw EIniFileException(
        Format("%s is larger than %d MB, which no file of this program reaches; it is left as it is", FPath.c_str(),
               static_cast<int>(MaxIniFileBytes >> 20)));
  TIniDocument doc = head ? TIniDocument::Parse(head->Text) : TIniDocument();
  if (!edit(doc)) return;
  // Only write errors are converted; an exception from the edit has already left the function with
  // its own type.
  try {
    WriteFileAtomically(FPath, doc.Text());
  } catch (const std::runtime_error &e) {
    throw EIniFileException(e.what());
  }
}

void TIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value) {
  Update([&](TIniDocument &doc) {
    doc.WriteString(section, key, value);
    // The file is rewritten even when the value is the same as before.
    return true;
  });
}

void TIniFile::WriteInteger(const std::string &section, const std::string &key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string &section, const std::string &key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(const std::string &section, const std::string &key) {
  // When the key is not there the result is false, and Update leaves the file alone.
  Update([&](TIniDocument &doc) { return doc.DeleteKey(section, key); });
}

void TIniFile::EraseSection(const std::string &section) {
  Update([&](TIniDocument &doc) { return doc.EraseSection(section); });
}

}  // namespace marvo
