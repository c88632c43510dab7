// The sound track choice as stored and typed: languages in the forms people write them, the
// tracks each choice keeps and in which order, and values that are refused.

#include <gtest/gtest.h>

#include "app/IniFile.h"
#include "app/SoundTrackChoice.h"
#include "app/SoundTrackPick.h"
#include "app/StreamPlan.h"
#include "common/Convert.h"

using namespace marvo;

namespace {

// The codec is the same for each track, so the cases below differ only in index, language and
// default flag.
TSourceStream Sound(int index, const std::string &language, bool isDefault) {
  TSourceStream stream;
  stream.Index = index;
  stream.Type = TSourceStream::TType::Audio;
  stream.Codec = "ac3";
  stream.Language = language;
  stream.Default = isDefault;
  return stream;
}

// One string such as "2,1,3" checks both which tracks were kept and their order.
std::string Indices(const std::vector<const TSourceStream *> &tracks) {
  std::string text;
  for (const TSourceStream *track : tracks) text += (text.empty() ? "" : ",") + std::to_string(track->Index);
  return text;
}

}  // namespace

TEST(SoundTrackChoice, LanguagesMatchInTheirTwoAndThreeLetterForms) {
  struct TCase {
    const char *A, *B;
    bool Same;
  };
  // German and French each have two three-letter codes (ger and deu, fre and fra), which must
  // match each other and the two-letter form in either case. A shared beginning is not enough (xx,
  // xxx), and an empty language matches nothing, not even another empty one.
  const TCase cases[] = {{"en", "eng", true}, {"ger", "deu", true},  {"de", "GER", true},  {"fre", "fra", true},
                         {"zh", "chi", true}, {"eng", "fra", false}, {"und", "und", true}, {"xx", "xxx", false},
                         {"", "", false},     {"en", "", false}};
  for (const TCase &c : cases) EXPECT_EQ(SameLanguage(c.A, c.B), c.Same) << c.A << " " << c.B;
}

TEST(SoundTrackChoice, StoredValuesAreReadOrRefused) {
  // Blanks are trimmed, letters lowered, the empty item and the second eng dropped. The first
  // mention decides the place, and "any" stays in the list as a word of its own.
  EXPECT_EQ(ParseSoundLanguages(" eng, FRA ,,eng,any"), (std::vector<std::string>{"eng", "fra", "any"}));
  for (const char *bad : {"english", "e1", "en;rm", "fr-ca"})
    EXPECT_THROW(ParseSoundLanguages(bad), EConvertError) << bad;
  EXPECT_EQ(ParseMixdown("DPL2"), TMixdown::Dpl2);
  // An empty value means the profile decides, while an unknown one throws instead of falling back
  // to that.
  EXPECT_EQ(ParseMixdown(""), TMixdown::Profile);
  EXPECT_THROW(ParseMixdown("7.1"), EConvertError);

  TIniDocument doc;
  const TSoundTrackChoice choice{
      .Languages = {"eng", "fra"}, .Track = 2, .Copy = true, .Mixdown = TMixdown::Surround51};
  // Whatever keys the choice is turned into, the reader must find them again in the same section;
  // each field is set here so that a lost key shows up.
  for (const auto &[key, value] : SoundTrackChoiceKeys(choice)) doc.WriteString("formatInfo42", key, value);
  const TSoundTrackChoice read = ReadSoundTrackChoice(doc, "formatInfo42");
  EXPECT_EQ(read.Languages, choice.Languages);
  EXPECT_EQ(read.Track, 2);
  EXPECT_TRUE(read.Copy);
  EXPECT_EQ(read.Mixdown, TMixdown::Surround51);
  // A track that is not a number is refused, not read as 0, which in the pick below means that no
  // track was asked for.
  doc.WriteString("formatInfo42", "paraAudioTrack", "two");
  EXPECT_THROW(ReadSoundTrackChoice(doc, "formatInfo42"), EConvertError);
}

TEST(SoundTrackPick, TracksComeInTheOrderAskedWithTheDefaultFirstWithinALanguage) {
  // A film with two English tracks (the commentary first) and a French default one.
  const TSourceStream streams[] = {Sound(1, "eng", false), Sound(2, "fre", true), Sound(3, "eng", false)};
  // The lists hold pointers into streams, so the array has to outlive them.
  std::vector<const TSourceStream *> sound;
  for (const TSourceStream &stream : streams) sound.push_back(&stream);
  std::vector<const TSourceStream *> withDefaultEnglish = {&streams[0], &streams[1], &streams[2]};
  TSourceStream englishDefault = Sound(3, "eng", true);
  // Only this list's third pointer changes; the cases in the table still see track 3 as not
  // default.
  withDefaultEnglish[2] = &englishDefault;

  struct TCase {
    std::vector<std::string> Languages;
    int Track;
    bool Single;
    const char *Kept;
    bool Noticed;
  };
  // With no language asked, a single pick takes the first track, 1, whereas "any" takes the
  // default, 2. "all" after eng adds just the tracks not yet taken, giving 1,3,2. A language or
  // track number the film lacks leads to the default track plus a notice: track 9 with eng yields
  // 2, not the English 1.
  const TCase cases[] = {
      {{}, 0, false, "1,2,3", false},
      {{}, 0, true, "1", false},
      {{"fr", "en"}, 0, false, "2,1,3", false},
      {{"eng"}, 0, true, "1", false},
      {{"any"}, 0, true, "2", false},
      {{"all"}, 0, false, "1,2,3", false},
      {{"eng", "all"}, 0, false, "1,3,2", false},
      {{"jpn"}, 0, false, "2", true},
      {{}, 3, true, "3", false},
      {{"eng"}, 9, false, "2", true},
  };
  for (const TCase &c : cases) {
    // Fresh for each case, since the notices are counted.
    std::vector<std::string> notices;
    const TSoundTrackChoice choice{.Languages = c.Languages, .Track = c.Track};
    EXPECT_EQ(Indices(PickSoundTracks(sound, choice, c.Single, notices)), c.Kept) << c.Kept;
    EXPECT_EQ(notices.size(), c.Noticed ? 1u : 0u) << c.Kept;
  }
  std::vector<std::string> notices;
  // Track 3 is now the default among the English ones and wins over the earlier track 1, which the
  // same request picked in the table.
  EXPECT_EQ(Indices(PickSoundTracks(withDefaultEnglish, {.Languages = {"eng"}}, true, notices)), "3");
}
