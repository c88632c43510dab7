// The trim dialog's rules: time texts, the checks made when a field is left, Reset and OK.

#include <gtest/gtest.h>

#include "app/SourceList.h"
#include "app/TrimRules.h"

using namespace marvo;

// Dropping a fraction and rounding it are kept apart: the mask text cuts 4500.999999 seconds to
// 011500, while NearestSecond rounds. Both take microseconds, and FormatClock takes whole seconds
// and shows a negative time as zero.
TEST(TrimTexts, ClockMaskAndParsing) {
  EXPECT_EQ(FormatClock(3723), "1:02:03");
  EXPECT_EQ(FormatClock(3725), "1:02:05");
  EXPECT_EQ(FormatClock(-5), "0:00:00");
  EXPECT_EQ(FormatClock(36000), "10:00:00");
  EXPECT_EQ(NearestSecond(2500000), 2) << "halves go to the even second";
  EXPECT_EQ(NearestSecond(3500000), 4);
  EXPECT_EQ(NearestSecond(3499999), 3);
  // The LL suffix makes the product 64-bit; 3723 * 1000000 would overflow a 32-bit int.
  EXPECT_EQ(FormatMaskTime(3723 * 1000000LL), "010203");
  EXPECT_EQ(FormatMaskTime(4500 * 1000000LL + 999999), "011500");  // an hour and more: minutes stay below 60

  // Minutes and seconds are expected as typed, not carried over: "009960" stays 99 and 60 although
  // its total is 6000000 ms. Keeping them apart from the total is what makes it possible to refuse
  // a pair of 60 or more.
  struct TCase {
    const char *Text;
    int64_t Milliseconds;
    int Minutes;
    int Seconds;
  };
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

// A dialog state for a source of `seconds`, loaded from the row's record.
TTrimRules Opened(double seconds, TlvFilesRecord &record) {
  record.Duration = static_cast<int>(seconds);
  TTrimRules rules;
  rules.SourceOpened(static_cast<int64_t>(seconds * 1000000));
  std::string start, end, length;
  rules.Load(record, start, end, length);
  return rules;
}

}  // namespace

// A part that covers the whole source is stored as start 0 and length 0, and the list then shows
// the record's Duration. The fields hold whole seconds, so an end of 001000 counts as the end of a
// 600.5 second source. With a start of 000100 the length is 600 - 60 = 540 seconds, without the
// extra half second.
TEST(TrimRules, OkWritesTheChosenPartAndTheListShowsWhatIsConverted) {
  struct TCase {
    const char *Name;
    double SourceSeconds;
    const char *Start;
    const char *End;
    int StartTime;
    int TrimLength;
    int ListSeconds;
  };
  const TCase cases[] = {
      {"a minute and a half", 600, "000100", "000230", 60000, 90000, 90},
      {"one minute", 600, "000200", "000300", 120000, 60000, 60},
      {"the whole source", 600, "000000", "001000", 0, 0, 600},
      {"an end half a second before the source's end", 600.5, "000000", "001000", 0, 0, 600},
      {"a start and an end within a second of the end", 600.5, "000100", "001000", 60000, 540000, 540},
      {"from the start up to a point", 600, "000000", "000005", 0, 5000, 5},
      {"across the hour of a long source", 7384, "005930", "010130", 3570000, 120000, 120},
      {"up to the end of a long source", 7384, "010000", "020304", 3600000, 3784000, 3784},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TSourceRow row;
    TTrimRules rules = Opened(c.SourceSeconds, row.Record);
    const TTimeFieldCheck check = rules.Accept(c.Start, c.End, row.Record);
    EXPECT_EQ(check.Message, "");
    EXPECT_EQ(row.Record.StartTime, c.StartTime);
    EXPECT_EQ(row.Record.TrimLength, c.TrimLength);
    EXPECT_EQ(row.TrimmedSeconds(), c.ListSeconds);
  }
}

TEST(TrimRules, LeavingAFieldChecksItAndGivesTheLength) {
  TlvFilesRecord record;
  TTrimRules rules = Opened(600, record);
  TTimeFieldCheck check = rules.LeaveEnd("000230");
  EXPECT_EQ(check.Message, "");
  EXPECT_TRUE(check.LengthChanged);
  EXPECT_EQ(check.LengthText, "000230");
  check = rules.LeaveStart("000100");
  // The end accepted just before is remembered, so the length is 150 - 60 = 90 seconds, shown as
  // 000130.
  EXPECT_EQ(check.LengthText, "000130");

  struct TCase {
    const char *Name;
    bool Start;
    const char *Text;
    const char *Message;
    const char *FieldText;
  };
  // The record loaded for each case runs from 60 to 150 seconds, so 000100 and 000230 are the
  // texts that collide with the other field. A refused start goes back to 000000 and a refused end
  // to the source's end, not to the value the row had before.
  const TCase cases[] = {
      {"start minutes of 60", true, "006000", TTrimRules::IncorrectStart, "000000"},
      {"start minutes of 99", true, "009900", TTrimRules::IncorrectStart, "000000"},
      {"start seconds of 60", true, "000060", TTrimRules::IncorrectStart, "000000"},
      {"start beyond the source", true, "002000", TTrimRules::IncorrectStart, "000000"},
      {"start in the end's second", true, "000230", TTrimRules::StartEqualsEnd, "000000"},
      {"end beyond the source", false, "001100", TTrimRules::IncorrectEnd, "001000"},
      {"end seconds of 60", false, "000260", TTrimRules::IncorrectEnd, "001000"},
      {"end in the start's second", false, "000100", TTrimRules::EndEqualsStart, "001000"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // A refusal changes the state of the rules, so every case loads a new record into new rules.
    TlvFilesRecord fresh;
    fresh.StartTime = 60000;
    fresh.TrimLength = 90000;
    TTrimRules r = Opened(600, fresh);
    check = c.Start ? r.LeaveStart(c.Text) : r.LeaveEnd(c.Text);
    EXPECT_EQ(check.Message, c.Message);
    EXPECT_EQ(check.FieldText, c.FieldText);
    EXPECT_EQ(check.Field, c.Start ? TTimeField::Start : TTimeField::End);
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
  // When both fields hold the same second the start is the one reported, because it is checked
  // first. The next call has a valid start, so the check gets as far as the end and refuses its 60
  // seconds.
  TTimeFieldCheck check = rules.Accept("000100", "000100", record);
  EXPECT_EQ(check.Message, TTrimRules::StartEqualsEnd);
  EXPECT_EQ(check.Field, TTimeField::Start);
  check = rules.Accept("000100", "000160", record);
  EXPECT_EQ(check.Message, TTrimRules::IncorrectEnd);
  EXPECT_EQ(check.Field, TTimeField::End);
  EXPECT_EQ(check.FieldText, "001000");
  EXPECT_EQ(record.StartTime, 1000);
  EXPECT_EQ(record.TrimLength, 2000);
}

// SourceOpened is not called, so there is no length to check the fields against. The texts from
// Load are handed back untouched, and the stored trim has to survive that.
TEST(TrimRules, WithoutAnOpenedSourceOkWritesNothing) {
  TlvFilesRecord record;
  record.StartTime = 5000;
  record.TrimLength = 7000;
  TTrimRules rules;
  std::string start, end, length;
  rules.Load(record, start, end, length);
  rules.Accept(start, end, record);
  EXPECT_EQ(record.StartTime, 5000);
  EXPECT_EQ(record.TrimLength, 7000);
}

// The end shown is start plus length: 61000 + 3723000 = 3784000 ms, which is 1:03:04.
TEST(TrimRules, LoadShowsTheRowsTrimAndResetClearsItAtOnce) {
  TlvFilesRecord record;
  record.StartTime = 61000;
  record.TrimLength = 3723000;
  TTrimRules rules;
  rules.SourceOpened(7200LL * 1000000);
  std::string start, end, length;
  rules.Load(record, start, end, length);
  EXPECT_EQ(start, "000101");
  EXPECT_EQ(end, "010304");
  EXPECT_EQ(length, "010203");

  // Reset writes to the record itself, with no Accept needed afterwards. The end and length texts
  // go to the full 7200 seconds while the record gets 0 and 0, the stored form of an untrimmed
  // source.
  rules.Reset(record, start, end, length);
  EXPECT_EQ(start, "000000");
  EXPECT_EQ(end, "020000");
  EXPECT_EQ(length, "020000");
  EXPECT_EQ(record.StartTime, 0);
  EXPECT_EQ(record.TrimLength, 0);
}
