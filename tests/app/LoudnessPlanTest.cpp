// Which loudness each profile of the shipped catalogue aims at, the filter arguments made from a
// measure, and gains in the engine's volume scale.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/IniFile.h"
#include "app/LoudnessPlan.h"
#include "app/ProfileCatalogue.h"
#include "common/Convert.h"
#include "common/Paths.h"

using namespace marvo;

namespace {

TIniDocument ShippedProfiles() {
  const char *source = std::getenv("MARVO_SOURCE_DIR");
  const std::string shipped = source && *source ? std::string(source) + "/data/marvovideoformat.ini"
                                                : ExecutableFolder() + "marvovideoformat.ini";
  return TIniFile(shipped).Load();
}

}  // namespace

TEST(LoudnessPlan, PortableProfilesAimAtMinus16AndTheOthersAtTheBroadcastLevel) {
  const TIniDocument profiles = ShippedProfiles();
  ASSERT_TRUE(profiles.SectionExists(ProfileSectionName(0)));
  // Devices (0-41), the phone/TV/browser MP4s (Level=auto, 42-46), the WebMs (47, 49) and the
  // sound-only files (50-53) are portable; the MKV AV1 master (48) and the remuxes are not.
  for (int i = 0; i < ProfileCount; ++i) {
    SCOPED_TRACE(ProfileTitle(i));
    const bool broadcast = i == 48 || i == 54 || i == 55;
    EXPECT_EQ(LoudnessTargetOf(profiles, i), broadcast ? BroadcastLoudness : PortableLoudness);
  }
}

TEST(LoudnessPlan, TheStoredChoiceAndTheFilterArguments) {
  TIniDocument settings;
  settings.WriteString(ProfileSectionName(53), "Normalize", "1");
  settings.WriteString(ProfileSectionName(52), "Normalize", "0");
  EXPECT_TRUE(ProfileNormalizes(settings, 53));
  EXPECT_FALSE(ProfileNormalizes(settings, 52));
  EXPECT_FALSE(ProfileNormalizes(settings, 40));

  // A source range beyond the default range target keeps it, so the filter can scale linearly.
  const TLoudnessFigures measured{.Integrated = -35.3, .Range = 9.4, .TruePeak = -24.3, .Threshold = -45.3};
  EXPECT_EQ(LoudnormArguments(measured, -16, true),
            "I=-16.00:TP=-1.00:LRA=11.0:measured_I=-35.30:measured_TP=-24.30:measured_LRA=9.40:"
            "measured_thresh=-45.30:linear=true:print_format=none");
  // Figures out of the filter's ranges are held within them rather than refused.
  const TLoudnessFigures extreme{.Integrated = -120, .Range = 140, .TruePeak = 120, .Threshold = -130};
  EXPECT_EQ(LoudnormArguments(extreme, -80, false),
            "I=-70.00:TP=-1.00:LRA=50.0:measured_I=-99.00:measured_TP=99.00:measured_LRA=99.00:"
            "measured_thresh=-99.00:linear=true:print_format=none");
}

TEST(LoudnessPlan, ALimitedSoundKeepsRoomForALossyEncoder) {
  // Peaks 20 dB above the loudness: -16 LUFS would put them above the limit, so the filter limits.
  const TLoudnessFigures spiky{.Integrated = -25, .Range = 2, .TruePeak = -5, .Threshold = -35};
  EXPECT_EQ(LoudnormArguments(spiky, -16, true).substr(0, 19), "I=-16.00:TP=-1.50:L");
  EXPECT_EQ(LoudnormArguments(spiky, -16, false).substr(0, 19), "I=-16.00:TP=-1.00:L");
  EXPECT_TRUE(IsLosslessEncoder("flac"));
  EXPECT_TRUE(IsLosslessEncoder("pcm_s16le"));
  EXPECT_FALSE(IsLosslessEncoder("aac"));
  EXPECT_FALSE(IsLosslessEncoder("no-such-encoder"));
}

TEST(LoudnessPlan, StoredGainsAndTheChoicesAQueueKeeps) {
  TIniDocument settings;
  settings.WriteString(ProfileSectionName(52), "Gain", " -4.5 ");
  EXPECT_DOUBLE_EQ(ProfileGainDb(settings, 52), -4.5);
  EXPECT_DOUBLE_EQ(ProfileGainDb(settings, 53), 0);
  for (const char *bad : {"loud", "6dB", "61", "nan"}) {
    SCOPED_TRACE(bad);
    settings.WriteString(ProfileSectionName(53), "Gain", bad);
    EXPECT_THROW(ProfileGainDb(settings, 53), EConvertError);
  }

  std::vector<std::pair<std::string, std::string>> kept = {{"AudioBitRate", "3"}, {"normalize", "0"}};
  KeepLoudnessChoices({}, kept);
  EXPECT_EQ(kept.size(), 2u);
  KeepLoudnessChoices({.Normalize = true, .GainDb = 2.5}, kept);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"AudioBitRate", "3"}, {"normalize", "1"}, {"Gain", "2.5"}};
  EXPECT_EQ(kept, expected);
}

TEST(LoudnessPlan, GainsInTheVolumeScale) {
  EXPECT_EQ(VolumeWithGain(256, 0), 256);
  EXPECT_EQ(VolumeWithGain(256, 6), 511);
  EXPECT_EQ(VolumeWithGain(256, -6), 128);
  EXPECT_EQ(VolumeWithGain(512, -6.0206), 256);  // on top of the profile's own volume
  EXPECT_EQ(VolumeWithGain(0, 20), 0);
}
