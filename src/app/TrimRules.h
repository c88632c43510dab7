#pragma once

// The rules of the trim dialog, without its widgets: the texts of its three time fields (six digits,
// HH MM SS, the separators belong to the field's mask), the checks made when the user leaves a time
// field, Reset and OK. The window translates between these and its controls; plain tests drive them.

#include <cstdint>
#include <string>

#include "app/SourceFileRecord.h"
#include "common/ClockText.h"

namespace marvo {

// The six digits of a masked time field: hours, minutes within the hour, seconds (3723 s -> "010203").
std::string FormatMaskTime(int64_t microseconds);

// A masked field's text read back: each of the three digit pairs separately, a character that is
// not a digit counting as 0 and an empty pair as 0.
struct TMaskTime {
  int64_t Milliseconds = 0;
  int Minutes = 0;
  int Seconds = 0;
};
TMaskTime ParseMaskTime(const std::string &text);

enum class TTimeField { Start, End };

// What leaving a time field asks the window to do.
struct TTimeFieldCheck {
  TTimeField Field = TTimeField::Start;
  // Empty when the time was taken; else the warning to show (caption "Warning"), after which the
  // field shows FieldText and gets the focus again.
  std::string Message;
  std::string FieldText;
  // The length field's new text, when the length changed.
  bool LengthChanged = false;
  std::string LengthText;
};

class TTrimRules {
 public:
  // The player opened the source: its duration in microseconds.
  void SourceOpened(int64_t durationUs);
  // The dialog is shown for another row: nothing is known until the player opens its file.
  void Clear();
  bool HasSource() const { return FHasSource; }
  int64_t SourceDurationMs() const { return FDurationMs; }
  int64_t TrimStart() const { return FStart; }
  int64_t TrimEnd() const { return FEnd; }

  // The start, end and length texts for the row's record.
  void Load(const TlvFilesRecord &record, std::string &startText, std::string &endText, std::string &lengthText);
  TTimeFieldCheck LeaveStart(const std::string &text);
  TTimeFieldCheck LeaveEnd(const std::string &text);
  // Reset: the whole source, written into the record at once (a Cancel afterwards keeps it).
  void Reset(TlvFilesRecord &record, std::string &startText, std::string &endText, std::string &lengthText);
  // OK: both fields are checked again from their texts; when one is refused its check is returned and
  // nothing is written. Otherwise the record gets the trim. Without an opened source nothing is
  // written: what the dialog shows then belongs to no file.
  TTimeFieldCheck Accept(const std::string &startText, const std::string &endText, TlvFilesRecord &record);

  static const char *const IncorrectStart;
  static const char *const StartEqualsEnd;
  static const char *const IncorrectEnd;
  static const char *const EndEqualsStart;

 private:
  std::string LengthText(int64_t milliseconds) const { return FormatMaskTime(milliseconds * 1000); }

  bool FHasSource = false;
  int64_t FDurationUs = 0;
  int64_t FDurationMs = 0;
  int64_t FStart = 0;
  int64_t FEnd = 0;
};

}  // namespace marvo
