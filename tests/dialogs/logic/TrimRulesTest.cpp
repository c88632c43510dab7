// The trim dialog's rules: time texts, the checks made when a field is left, Reset and OK.

#include <gtest/gtest.h>

#include "dialogs/TrimRules.h"

using namespace marvo;

TEST(TrimTexts, ClockMaskAndParsing) {
  EXPECT_EQ(FormatClock(3723), "1:02:03");
  EXPECT_EQ(FormatClock(-5), "0:00:00");
  EXPECT_EQ(FormatClock(36000), "10:00:00");
  EXPECT_EQ(FormatMaskTime(3723 * 1000000LL), "010203");
  EXPECT_EQ(FormatMaskTime(4500 * 1000000LL + 999999), "011500");  // an hour and more: minutes stay below 60

  struct TCase {
    const char *Text;
    int64_t Milliseconds;
    int Minutes;
    int Seconds;
  };
  // Parsing is lenient and reports no error: in "00a1b2" the pairs become 01 and 02, which is 62
  // seconds. Nor does it limit the range, so "009960" keeps 60 seconds and totals 6000000 ms;
  // minutes and seconds are returned separately so that the field checks can refuse such values.
  const TCase cases[] = {
      {"010203", 3723000, 2, 3},
      {"  0203", 123000, 2, 3},  // hours left empty
      {"0203", 123000, 2, 3},    // shorter texts are right-aligned
      {"00  03", 3000, 0, 3},    // an empty minutes pair
      {"0000  ", 0, 0, 0},       // an empty seconds pair
      {"00a1b2", 62000, 1, 2},   // what is not a digit counts as 0
      {"009960", 99 * 60000 + 60000, 99, 60},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Text);
    const TMaskTime time = ParseMaskTime(c.Text);
    EXPECT_EQ(time.Minutes, c.Minutes);
    EXPECT_EQ(time.Seconds, c.Seconds);
    EXPECT_EQ(time.Milliseconds, c.Milliseconds);
  }
}

namespace {

// A dialog state for a source of `seconds`, loaded from an untrimmed row.
TTrimRules Opened(double seconds, TlvFilesRecord &record) {
  TTrimRules rules;
  // The source length must be known before Load, because an untrimmed row takes its end from it.
  // The three texts are of no interest to the callers and are dropped.
  rules.SourceOpened(static_cast<int64_t>(seconds * 1000000));
  std::string start, end, length;
  rules.Load(record, start, end, length);
  return rules;
}

}  // namespace

TEST(TrimRules, OkWritesTheChosenPartAndTheColumnShowsWhatIsConverted) {
  struct TCase {
    const char *Name;
    const char *Start;
    const char *End;
    int StartTime;
    int TrimLength;
    const char *Column;
    double SourceSeconds;
  };
  // Start and length are stored in milliseconds, the column shows whole seconds. From 1:00 to 2:30
  // gives 60000 and 90000, shown as 90. A choice that covers the whole source is stored as 0 and
  // 0, meaning no trim. The field cannot show half seconds, so an end of 600 in a source of 600.5
  // also counts as the whole.
  const TCase cases[] = {
      {"a minute and a half", "000100", "000230", 60000, 90000, "90", 600},
      {"the whole source", "000000", "001000", 0, 0, "600", 600},
      {"an end half a second before the source's end", "000000", "001000", 0, 0, "600", 600.5},
      {"from the start up to a point", "000000", "000005", 0, 5000, "5", 600},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TlvFilesRecord record;
    TTrimRules rules = Opened(c.SourceSeconds, record);
    std::string column;
    const TTimeFieldCheck check = rules.Accept(c.Start, c.End, record, column);
    EXPECT_EQ(check.Message, "");
    EXPECT_EQ(record.StartTime, c.StartTime);
    EXPECT_EQ(record.TrimLength, c.TrimLength);
    EXPECT_EQ(column, c.Column);
  }
}

TEST(TrimRules, LeavingAFieldChecksItAndGivesTheLength) {
  TlvFilesRecord record;
  TTrimRules rules = Opened(600, record);
  // The rules remember both ends between calls. With the start still at 0 the end of 2:30 gives a
  // length of 2:30; moving the start to 1:00 then shortens it to 1:30.
  TTimeFieldCheck check = rules.LeaveEnd("000230");
  EXPECT_EQ(check.Message, "");
  EXPECT_TRUE(check.LengthChanged);
  EXPECT_EQ(check.LengthText, "000230");
  check = rules.LeaveStart("000100");
  EXPECT_EQ(check.LengthText, "000130");

  struct TCase {
    const char *Name;
    bool Start;
    const char *Text;
    const char *Message;
    const char *FieldText;
  };
  // A refused field goes back to its own extreme, 000000 for the start or the source's end 001000,
  // not to the value it had before. The equality rows collide with the other field as loaded
  // below.
  const TCase cases[] = {
      {"start minutes of 60", true, "006000", TTrimRules::IncorrectStart, "000000"},
      {"start seconds of 60", true, "000060", TTrimRules::IncorrectStart, "000000"},
      {"start beyond the source", true, "002000", TTrimRules::IncorrectStart, "000000"},
      {"start in the end's second", true, "000230", TTrimRules::StartEqualsEnd, "000000"},
      {"end beyond the source", false, "001100", TTrimRules::IncorrectEnd, "001000"},
      {"end seconds of 60", false, "000260", TTrimRules::IncorrectEnd, "001000"},
      {"end in the start's second", false, "000100", TTrimRules::EndEqualsStart, "001000"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TlvFilesRecord fresh;
    // Start 1:00 plus a length of 90 seconds puts the end at 2:30.
    fresh.StartTime = 60000;
    fresh.TrimLength = 90000;
    TTrimRules r = Opened(600, fresh);
    check = c.Start ? r.LeaveStart(c.Text) : r.LeaveEnd(c.Text);
    EXPECT_EQ(check.Message, c.Message);
    EXPECT_EQ(check.FieldText, c.FieldText);
    // The state follows the field it reset.
    if (c.Start)
      EXPECT_EQ(r.TrimStart(), 0);
    else
      EXPECT_EQ(r.TrimEnd(), 600000);
  }
}

TEST(TrimRules, OkChecksBothFieldsAgainAndWritesNothingWhenOneIsRefused) {
  TlvFilesRecord record;
  record.StartTime = 1000;
  record.TrimLength = 2000;
  TTrimRules rules = Opened(600, record);
  // Filled beforehand, so the empty text at the end proves that Accept cleared it and did not
  // merely leave it alone.
  std::string column = "x";
  // Both fields clash with each other here; the start's message is the one reported.
  const TTimeFieldCheck check = rules.Accept("000100", "000100", record, column);
  EXPECT_EQ(check.Message, TTrimRules::StartEqualsEnd);
  EXPECT_EQ(record.StartTime, 1000);
  EXPECT_EQ(record.TrimLength, 2000);
  EXPECT_EQ(column, "");
}

TEST(TrimRules, WithoutAnOpenedSourceOkWritesNothing) {
  TlvFilesRecord record;
  record.StartTime = 5000;
  record.TrimLength = 7000;
  // SourceOpened is left out on purpose, so the source length is unknown. Load's own texts are
  // handed back unchanged, and the row's trim must survive OK even so.
  TTrimRules rules;
  std::string start, end, length, column = "x";
  rules.Load(record, start, end, length);
  rules.Accept(start, end, record, column);
  EXPECT_EQ(record.StartTime, 5000);
  EXPECT_EQ(record.TrimLength, 7000);
  EXPECT_EQ(column, "");
}

TEST(TrimRules, LoadShowsTheRowsTrimAndResetClearsItAtOnce) {
  TlvFilesRecord record;
  // The end is start plus length: 61 + 3723 = 3784 seconds, which is 1:03:04.
  record.StartTime = 61000;
  record.TrimLength = 3723000;
  TTrimRules rules;
  rules.SourceOpened(7200LL * 1000000);
  std::string start, end, length, column;
  rules.Load(record, start, end, length);
  EXPECT_EQ(start, "000101");
  EXPECT_EQ(end, "010304");
  EXPECT_EQ(length, "010203");

  // Writes the cleared trim into the record straight away, without a following Accept. The end and
  // length texts become the full two hours and the column 7200 seconds.
  rules.Reset(record, start, end, length, column);
  EXPECT_EQ(start, "000000");
  EXPECT_EQ(end, "020000");
  EXPECT_EQ(length, "020000");
  EXPECT_EQ(record.StartTime, 0);
  EXPECT_EQ(record.TrimLength, 0);
  EXPECT_EQ(column, "7200");
}
