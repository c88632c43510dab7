/*
 * Keeps the trim state behind the dialog in milliseconds, while the fields show whole seconds.
 * SourceOpened sets the duration, and Load then derives start and end from the record, so it has
 * to come second. LeaveStart and LeaveEnd each store their own field and check it against the
 * other one's stored value. Accept runs both again from the texts before it writes the record.
 */
#include "app/TrimRules.h"

#include <cctype>
#include <cmath>

#include "common/Format.h"

namespace marvo {

const char *const TTrimRules::IncorrectStart = "Incorrect start time!";
const char *const TTrimRules::StartEqualsEnd = "The start time cannot equal to the end time!";
const char *const TTrimRules::IncorrectEnd = "Incorrect end time!";
const char *const TTrimRules::EndEqualsStart = "The end time cannot equal to the start time!!";

namespace {

constexpr const char *ZeroTime = "000000";

// One digit pair of a masked field; `blank` tells when the pair counts as empty.
int PairValue(const std::string &pair, bool blank) {
  if (blank) return 0;
  int value = 0;
  for (char c : pair) value = value * 10 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0);
  return value;
}

bool TrimmedEmpty(const std::string &pair) {
  return pair.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

std::string FormatMaskTime(int64_t microseconds) {
  // The fraction of a second is dropped, so a 10.5 s source shows "000010".
  const int64_t t = microseconds / 1000000;
  return Format("%2.2lld%2.2d%2.2d", static_cast<long long>(t / 3600), static_cast<int>(t / 60 % 60),
                static_cast<int>(t % 60));
}

// Short text is filled with blanks on the left, so "130" reads as 1 minute 30 seconds, or 90000
// ms. Pairs above 59 are not refused here: "007500" gives Minutes 75 and 4500000 ms, and the
// callers test Minutes and Seconds for that.
TMaskTime ParseMaskTime(const std::string &text) {
  std::string padded = text.size() < 6 ? std::string(6 - text.size(), ' ') + text : text;
  const std::string hours = padded.substr(0, 2);
  const std::string minutes = padded.substr(2, 2);
  const std::string seconds = padded.substr(4, 2);
  TMaskTime time;
  const int h = PairValue(hours, TrimmedEmpty(hours));
  time.Minutes = PairValue(minutes, TrimmedEmpty(minutes));
  time.Seconds = PairValue(seconds, seconds == "  ");
  time.Milliseconds = time.Minutes * 60000LL + h * 3600000LL + time.Seconds * 1000LL;
  return time;
}

void TTrimRules::SourceOpened(int64_t durationUs) {
  FHasSource = true;
  FDurationUs = durationUs;
  // Rounded to the nearest millisecond: 1500600 us becomes 1501 ms.
  FDurationMs = std::llround(static_cast<double>(durationUs) / 1000.0);
}

void TTrimRules::Clear() {
  *this = TTrimRules();
}

void TTrimRules::Load(const TlvFilesRecord &record, std::string &startText, std::string &endText,
                      std::string &lengthText) {
  if (record.StartTime > 0) {
    FStart = record.StartTime;
    startText = FormatMaskTime(FStart * 1000);
  } else {
    FStart = 0;
    startText = ZeroTime;
  }
  if (record.TrimLength > 0) {
    // Records hold a start and a length, the state a start and an end: start 5000 with length
    // 10000 ends at 15000, shown as "000015". A length of 0 means up to the end of the source.
    FEnd = static_cast<int64_t>(record.StartTime) + record.TrimLength;
    endText = FormatMaskTime(FEnd * 1000);
    lengthText = LengthText(record.TrimLength);
  } else {
    FEnd = FDurationMs;
    endText = lengthText = LengthText(FDurationMs);
  }
}

TTimeFieldCheck TTrimRules::LeaveStart(const std::string &text) {
  const TMaskTime start = ParseMaskTime(text);
  // Stored before the checks, so a refusal below has to put it back to 0.
  FStart = start.Milliseconds;
  TTimeFieldCheck check;
  // Start and end are compared in whole seconds, as the fields show them. With an end of 10500 ms,
  // the text "000010" is refused as equal, although 10000 is less.
  if (FStart <= FDurationMs && start.Minutes < 60 && start.Seconds < 60 && FStart / 1000 < FEnd / 1000) {
    // A loaded record can end beyond the duration; the start is then accepted, but the length text
    // stays as it was.
    if (FEnd <= FDurationMs && FEnd >= FStart) {
      check.LengthChanged = true;
      check.LengthText = LengthText(FEnd - FStart);
    }
    return check;
  }
  // Equal seconds bring a warning when both times are nonzero. If one is 0, the check comes back
  // without a message and the new start stays.
  if (FStart / 1000 != FEnd / 1000)
    check.Message = IncorrectStart;
  else if (FEnd != 0 && FStart != 0)
    check.Message = StartEqualsEnd;
  if (!check.Message.empty()) {
    // The field shows the beginning again, and so does the state behind it.
    check.FieldText = ZeroTime;
    FStart = 0;
  }
  return check;
}

TTimeFieldCheck TTrimRules::LeaveEnd(const std::string &text) {
  const TMaskTime end = ParseMaskTime(text);
  FEnd = end.Milliseconds;
  TTimeFieldCheck check;
  check.Field = TTimeField::End;
  if (FEnd <= FDurationMs && end.Minutes < 60 && end.Seconds < 60 && FStart / 1000 < FEnd / 1000) {
    if (FStart <= FDurationMs && FEnd >= FStart) {
      check.LengthChanged = true;
      check.LengthText = LengthText(FEnd - FStart);
    }
    return check;
  }
  if (FStart / 1000 < FEnd / 1000)
    check.Message = IncorrectEnd;
  else if (FEnd != 0 && FStart != 0)
    check.Message = EndEqualsStart;
  if (!check.Message.empty()) {
    // A refused end falls back to the end of the source; the field gets whole seconds, the state
    // the exact milliseconds.
    check.FieldText = LengthText(FDurationMs);
    FEnd = FDurationMs;
  }
  return check;
}

void TTrimRules::Reset(TlvFilesRecord &record, std::string &startText, std::string &endText, std::string &lengthText) {
  startText = ZeroTime;
  endText = lengthText = LengthText(FDurationMs);
  FStart = 0;
  FEnd = FDurationMs;
  record.StartTime = 0;
  record.TrimLength = 0;
}

TTimeFieldCheck TTrimRules::Accept(const std::string &startText, const std::string &endText, TlvFilesRecord &record) {
  if (!FHasSource) return {};
  // The start is checked against the end the field shows.
  FEnd = ParseMaskTime(endText).Milliseconds;
  TTimeFieldCheck check = LeaveStart(startText);
  if (!check.Message.empty()) return check;
  // Relies on FStart as LeaveStart has just stored it.
  check = LeaveEnd(endText);
  if (!check.Message.empty()) return check;

  int64_t length = FEnd - FStart;
  // Two zero fields pass both checks without a message. They arrive here with length 0, and the
  // record is set to the whole source.
  if (FStart < 0 || FEnd <= 0 || FStart >= FEnd || FEnd > FDurationMs) length = 0;
  if (length <= 0) {
    record.StartTime = 0;
    record.TrimLength = 0;
  } else {
    // With a 10500 ms source, the untouched fields "000000" and "000010" give a length of 10000.
    // That is 500 ms short of the duration, so TrimLength becomes 0 and the last half second is
    // kept.
    record.StartTime = FStart > 0 ? static_cast<int>(FStart) : 0;
    // A part shorter than a second, or one that reaches within a second of the end, converts up to
    // the end.
    record.TrimLength = length < 1000 || FDurationMs - length < 1000 ? 0 : static_cast<int>(length);
  }
  return check;
}

}  // namespace marvo
