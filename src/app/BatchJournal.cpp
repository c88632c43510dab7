#include "app/BatchJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/IniFile.h"
#include "app/RowEditsIni.h"
#include "app/SettingsPlace.h"
#include "app/SourcePaths.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// The single journal of earlier versions; still read, its owner is long gone.
constexpr char OlderJournalName[] = "marvobatch.ini";
constexpr char JournalPrefix[] = "marvobatch";
constexpr char JournalExtension[] = ".ini";
constexpr char LockExtension[] = ".lock";
constexpr char JobPrefix[] = "job";

std::string JobSection(int job) {
  return Format("%s%d", JobPrefix, job);
}

// The job number of a section name, -1 for anything else.
int JobOfSection(const std::string &section) {
  const std::string prefix = JobPrefix;
  if (section.rfind(prefix, 0) != 0 || section.size() == prefix.size()) return -1;
  const std::string digits = section.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 6)
    return -1;
  return std::stoi(digits);
}

}  // namespace

TBatchJournal::~TBatchJournal() {
  // Not End: a program that goes during a batch leaves its rows for the next start.
  ReleaseOwnership();
}

TBatchJournal::TBatchJournal(TBatchJournal &&other) noexcept : FPath(std::move(other.FPath)), FLock(other.FLock) {
  other.FLock = -1;
}

TBatchJournal TBatchJournal::OfSettings(const std::string &settingsFile) {
  return TBatchJournal(StateFolderFor(settingsFile) +
                       Format("%s-%d%s", JournalPrefix, static_cast<int>(getpid()), JournalExtension));
}

std::string TBatchJournal::EarlierVersionsPath(const std::string &settingsFile) {
  return ExtractFilePath(settingsFile) + OlderJournalName;
}

std::vector<std::string> TBatchJournal::LeftBehind(const std::string &settingsFile) {
  namespace fs = std::filesystem;
  std::vector<std::string> journals;
  // The state folder, and the settings folder where earlier versions kept their journals: those
  // are offered once more and removed once answered, like any other.
  std::vector<std::string> folders = {StateFolderFor(settingsFile)};
  if (ExtractFilePath(settingsFile) != folders.front()) folders.push_back(ExtractFilePath(settingsFile));
  for (const std::string &folder : folders) {
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      const bool ours = name == OlderJournalName ||
                        (name.rfind(std::string(JournalPrefix) + "-", 0) == 0 &&
                         name.size() > sizeof(JournalExtension) && name.substr(name.size() - 4) == JournalExtension);
      if (!ours || !it->is_regular_file(error)) continue;
      const std::string path = folder + name;
      if (!OwnerRunning(path)) journals.push_back(path);
    }
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

bool TBatchJournal::OwnerRunning(const std::string &path) {
  const std::string lockFile = path + LockExtension;
  const int fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // never owned, or by a version without owners
  // Our own look takes the lock for a moment only; an owner holds it for its whole batch.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

void TBatchJournal::Discard(const std::string &path) {
  if (OwnerRunning(path)) return;
  std::remove(path.c_str());
  std::remove((path + LockExtension).c_str());
}

void TBatchJournal::ReleaseOwnership() {
  if (FLock < 0) return;
  close(FLock);  // lets go of the lock
  FLock = -1;
}

void TBatchJournal::Begin(const std::vector<TlvFilesRecord> &rows) {
  if (FLock < 0) {
    // The state folder is made when the first batch needs it.
    ForceDirectories(ExtractFilePath(FPath));
    FLock = open((FPath + LockExtension).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits only for a look of another program at the lock, which takes a moment.
    if (FLock >= 0 && flock(FLock, LOCK_EX) != 0) ReleaseOwnership();
  }
  TIniFile(FPath).Update([&](TIniDocument &doc) {
    doc = TIniDocument();
    for (size_t job = 0; job < rows.size(); ++job) {
      const TlvFilesRecord &row = rows[job];
      const std::string section = JobSection(static_cast<int>(job));
      doc.WriteString(section, "SourceFile", AbsoluteSourcePath(row.SourceFile));
      doc.WriteString(section, "OutputFile", row.OutputFile);
      WriteRowEdits(doc, section, row);
    }
    return true;
  });
}

void TBatchJournal::Done(int job) {
  try {
    TIniFile(FPath).Update([&](TIniDocument &doc) { return doc.EraseSection(JobSection(job)); });
  } catch (const std::exception &) {
    // A journal that cannot be written (a full disk) only offers one row too many after a crash;
    // the batch itself goes on.
  }
}

void TBatchJournal::End() {
  std::remove(FPath.c_str());
  if (FLock >= 0) std::remove((FPath + LockExtension).c_str());
  ReleaseOwnership();
}

std::vector<TlvFilesRecord> TBatchJournal::Unfinished() const {
  const TIniDocument doc = TIniFile(FPath).Load();
  std::vector<std::pair<int, TlvFilesRecord>> jobs;
  for (const std::string &section : doc.Sections()) {
    const int job = JobOfSection(section);
    if (job < 0) continue;
    TlvFilesRecord row;
    row.SourceFile = doc.ReadString(section, "SourceFile", "");
    if (row.SourceFile.empty()) continue;
    row.OutputFile = doc.ReadString(section, "OutputFile", "");
    // A value that is no number reads as the record's default, as everywhere in the settings.
    row.Duration = std::max(doc.ReadInteger(section, "Duration", 0), 0);
    row.StartTime = std::max(doc.ReadInteger(section, "StartTime", 0), 0);
    row.TrimLength = std::max(doc.ReadInteger(section, "TrimLength", 0), 0);
    row.ZoomMode = doc.ReadString(section, "ZoomMode", row.ZoomMode);
    row.CropTop = std::max(doc.ReadInteger(section, "CropTop", 0), 0);
    row.CropLeft = std::max(doc.ReadInteger(section, "CropLeft", 0), 0);
    row.CropBottom = std::max(doc.ReadInteger(section, "CropBottom", 0), 0);
    row.CropRight = std::max(doc.ReadInteger(section, "CropRight", 0), 0);
    jobs.emplace_back(job, row);
  }
  std::sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<TlvFilesRecord> rows;
  for (auto &job : jobs) rows.push_back(std::move(job.second));
  return rows;
}

}  // namespace marvo
