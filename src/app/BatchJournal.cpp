#include "app/BatchJournal.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "app/IniFile.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

constexpr char JournalName[] = "marvobatch.ini";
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

TBatchJournal TBatchJournal::BesideSettings(const std::string &settingsFile) {
  return TBatchJournal(ExtractFilePath(settingsFile) + JournalName);
}

void TBatchJournal::Begin(const std::vector<TlvFilesRecord> &rows) {
  TIniFile(FPath).Update([&](TIniDocument &doc) {
    doc = TIniDocument();
    for (size_t job = 0; job < rows.size(); ++job) {
      const TlvFilesRecord &row = rows[job];
      const std::string section = JobSection(static_cast<int>(job));
      doc.WriteString(section, "SourceFile", row.SourceFile);
      doc.WriteString(section, "OutputFile", row.OutputFile);
      doc.WriteInteger(section, "Duration", row.Duration);
      doc.WriteInteger(section, "StartTime", row.StartTime);
      doc.WriteInteger(section, "TrimLength", row.TrimLength);
      doc.WriteString(section, "ZoomMode", row.ZoomMode);
      doc.WriteInteger(section, "CropTop", row.CropTop);
      doc.WriteInteger(section, "CropLeft", row.CropLeft);
      doc.WriteInteger(section, "CropBottom", row.CropBottom);
      doc.WriteInteger(section, "CropRight", row.CropRight);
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
