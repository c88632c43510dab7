extern "C" {
#include <libavutil/opt.h>
}

#include "EngineTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// Each test sets options by name on the engine, then looks either at the templates that hold the
// values or at a fresh codec context that the recorded names were applied to. The second view
// matters because a value on a template reaches a codec only if its name was recorded and its
// flags match.
class GenericOptionsTest : public EngineTest {
 protected:
  AVCodecContext *Template(AVMediaType type) {
    // The media type's numeric value is the index, so only real types may be passed:
    // AVMEDIA_TYPE_UNKNOWN is -1 and would become a huge size_t. The engine keeps ownership of the
    // returned context.
    return Engine->OptionTemplates.CodecTemplates[static_cast<size_t>(type)].get();
  }
  int64_t IntOption(void *object, const char *name) {
    int64_t value = 0;
    // Search flags of 0 look at the object itself and not at its children. A failed lookup is
    // reported with the option's name and yields 0, so the test carries on.
    EXPECT_GE(av_opt_get_int(object, name, 0, &value), 0) << name;
    return value;
  }
  // A fresh context of the kind the output builder makes, with the recorded options applied.
  TCodecContextPtr EncoderContext(const char *encoderName, AVMediaType type) {
    // An encoder that the linked library lacks gives a null codec here, and the context then has
    // only generic defaults.
    TCodecContextPtr context(avcodec_alloc_context3(avcodec_find_encoder_by_name(encoderName)));
    // Any type other than video is treated as audio, so subtitles would need a case of their own.
    const int flags =
        AV_OPT_FLAG_ENCODING_PARAM | (type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM);
    Engine->ApplyRecordedOptions(context.get(), Template(type), flags);
    return context;
  }
};

}  // namespace

TEST_F(GenericOptionsTest, OptionsLandOnTheTemplatesOfTheirMediaTypes) {
  EXPECT_TRUE(Engine->SetGenericOption("g", "20"));                // video only
  EXPECT_TRUE(Engine->SetGenericOption("ar", "22050"));            // audio only
  EXPECT_TRUE(Engine->SetGenericOption("packetsize", "2324"));     // format
  EXPECT_TRUE(Engine->SetGenericOption("sws_flags", "bilinear"));  // scaler
  EXPECT_TRUE(Engine->SetGenericOption("vb", "500000"));           // "b" of the video template
  EXPECT_TRUE(Engine->SetGenericOption("ab", "64000"));            // audio bit rate

  EXPECT_EQ(Template(AVMEDIA_TYPE_VIDEO)->gop_size, 20);
  EXPECT_NE(Template(AVMEDIA_TYPE_AUDIO)->gop_size, 20);
  EXPECT_EQ(Template(AVMEDIA_TYPE_AUDIO)->sample_rate, 22050);
  // A new codec context has a sample rate of 0, so 0 shows that "ar" passed the video template by.
  EXPECT_EQ(Template(AVMEDIA_TYPE_VIDEO)->sample_rate, 0);
  EXPECT_EQ(Engine->OptionTemplates.FormatTemplate->packet_size, 2324u);
  // The word "bilinear" is stored as its numeric flag, hence the comparison with the constant.
  EXPECT_EQ(IntOption(Engine->OptionTemplates.ScalerTemplate.get(), "sws_flags"), SWS_BILINEAR);
  EXPECT_EQ(Template(AVMEDIA_TYPE_VIDEO)->bit_rate, 500000);
  EXPECT_EQ(Template(AVMEDIA_TYPE_AUDIO)->bit_rate, 64000);

  std::vector<std::string> names;
  for (const TRecordedOption &recorded : Engine->OptionTemplates.RecordedNames) names.push_back(recorded.Name);
  // Names are kept in the order they were set. "vb" is recorded as "b" while "ab" keeps its own
  // name, which lets a later replay tell the two bit rates apart.
  EXPECT_EQ(names, (std::vector<std::string>{"g", "ar", "packetsize", "sws_flags", "b", "ab"}));
}

TEST_F(GenericOptionsTest, BitRatesStayWithTheirMediaType) {
  // "b" is the video bit rate, "ab" the audio one, whatever today's tables allow.
  ASSERT_TRUE(Engine->SetGenericOption("b", "900000"));
  // Both spellings set the same value, so the later 700000 replaces 900000.
  ASSERT_TRUE(Engine->SetGenericOption("vb", "700000"));
  TCodecContextPtr video = EncoderContext("mpeg4", AVMEDIA_TYPE_VIDEO);
  TCodecContextPtr audio = EncoderContext("mp2", AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(video->bit_rate, 700000);
  // Both numbers are ruled out, since either the first or the replaced video rate could have
  // leaked into the audio encoder.
  EXPECT_NE(audio->bit_rate, 900000);
  EXPECT_NE(audio->bit_rate, 700000);

  ASSERT_TRUE(Engine->SetGenericOption("ab", "96000"));
  // Options are applied when a context is made, so a new one is needed to see the "ab" set just
  // before.
  audio = EncoderContext("mp2", AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(audio->bit_rate, 96000);
  EXPECT_EQ(EncoderContext("mpeg4", AVMEDIA_TYPE_VIDEO)->bit_rate, 700000);
}

TEST_F(GenericOptionsTest, RecordedOptionsAreFilteredByTypeFlags) {
  ASSERT_TRUE(Engine->SetGenericOption("gop", "33"));  // the older name of "g"
  // The plus sign adds this flag to those already set instead of replacing them.
  ASSERT_TRUE(Engine->SetGenericOption("flags", "+global_header"));
  ASSERT_TRUE(Engine->SetGenericOption("skip_loop_filter", "all"));  // a decoding option

  TCodecContextPtr encoder = EncoderContext("mpeg4", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(encoder->gop_size, 33);
  EXPECT_TRUE(encoder->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
  // The encoder's flags lack AV_OPT_FLAG_DECODING_PARAM, so the decoding option is passed over
  // although it was recorded.
  EXPECT_NE(encoder->skip_loop_filter, AVDISCARD_ALL);

  TCodecContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
  // The same records and template go through the opposite filter: now the loop filter setting
  // arrives and the gop size of 33 stays behind.
  Engine->ApplyRecordedOptions(decoder.get(), Template(AVMEDIA_TYPE_VIDEO),
                               AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
  EXPECT_EQ(decoder->skip_loop_filter, AVDISCARD_ALL);
  EXPECT_NE(decoder->gop_size, 33);
}

TEST_F(GenericOptionsTest, RejectedValuesAreLoggedAndUnknownNamesAreNot) {
  EXPECT_FALSE(Engine->SetGenericOption("g", "many"));
  EXPECT_TRUE(LibraryLogContains("Invalid value \"many\" for option \"g\"\n"));
  // A rejected value must not leave its name behind, or it would be replayed on every later
  // context.
  EXPECT_TRUE(Engine->OptionTemplates.RecordedNames.empty());

  // Without this the message about "many" would still be there and the check for an empty log
  // would fail.
  ClearLibraryLog();
  EXPECT_FALSE(Engine->SetGenericOption("nosuchoption", "1"));
  EXPECT_TRUE(LibraryLogLines().empty());
  EXPECT_TRUE(Engine->OptionTemplates.RecordedNames.empty());

  for (const char *blank : {"", "  ", "\t\r\n"}) {
    EXPECT_FALSE(Engine->SetGenericOption(blank, "1"));
    EXPECT_FALSE(Engine->SetGenericOption("g", blank));
  }
  EXPECT_EQ(Template(AVMEDIA_TYPE_VIDEO)->gop_size, 12);  // the default survived
}

TEST_F(GenericOptionsTest, DebugSettingRaisesTheVerbosity) {
  ASSERT_TRUE(Engine->SetGenericOption("debug", "pict"));
  EXPECT_EQ(Engine->Verbose, 2);
  // Back to 1, so that the second check cannot pass on the 2 left by "debug".
  Engine->SetVerbose(1);
  ASSERT_TRUE(Engine->SetGenericOption("fdebug", "ts"));  // the format's debug setting
  EXPECT_EQ(Engine->Verbose, 2);
  Engine->SetVerbose(1);
}

TEST_F(GenericOptionsTest, UnknownNamesAreOfferedToPrivateOptions) {
  // The result is false because no generic option has this name, yet the pair is kept for codecs
  // that may know it.
  EXPECT_FALSE(Engine->SetGenericOption("preset", "veryfast"));
  EXPECT_FALSE(Engine->SetGenericOption("preset", "ultrafast"));  // the later value wins
  // Setting a name again replaces its entry, so two calls leave one.
  ASSERT_EQ(Engine->OptionTemplates.PrivateOptions.size(), 1u);

  TCodecContextPtr x264(avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264")));
  Engine->ApplyPrivateOptions(x264.get());
  uint8_t *preset = nullptr;
  // "preset" belongs to the encoder's private data, a child object, so the search must include
  // children. The returned string is a new allocation that the caller frees.
  ASSERT_GE(av_opt_get(x264.get(), "preset", AV_OPT_SEARCH_CHILDREN, &preset), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(preset), "ultrafast");
  av_free(preset);

  // An encoder without such an option is left alone, quietly.
  ClearLibraryLog();
  TCodecContextPtr mpeg4(avcodec_alloc_context3(avcodec_find_encoder_by_name("mpeg4")));
  Engine->ApplyPrivateOptions(mpeg4.get());
  EXPECT_TRUE(LibraryLogLines().empty());
}

TEST_F(GenericOptionsTest, CodecLookupByName) {
  struct TCase {
    const char *Name;
    AVMediaType Type;
    bool Encoder;
    bool Ok;
    // For a successful row this is the name of the codec found, otherwise the exact text expected
    // in LastError.
    const char *ErrorOrCodec;
  };
  // Lookup goes by the name of an implementation, so "libx264" gives the codec "h264". A name
  // missing in the asked direction is "Unknown": "libfaac" encodes but does not decode. A name
  // that exists with another media type is "Invalid", as "mp2" is for video.
  const TCase cases[] = {
      {"libx264", AVMEDIA_TYPE_VIDEO, true, true, "h264"},
      {"libfaac", AVMEDIA_TYPE_AUDIO, true, true, "aac"},
      {"h264", AVMEDIA_TYPE_VIDEO, false, true, "h264"},
      {"nonesuch", AVMEDIA_TYPE_VIDEO, true, false, "Unknown encoder 'nonesuch'"},
      {"nonesuch", AVMEDIA_TYPE_AUDIO, false, false, "Unknown decoder 'nonesuch'"},
      {"mp2", AVMEDIA_TYPE_VIDEO, true, false, "Invalid encoder type 'mp2'"},
      {"h264", AVMEDIA_TYPE_AUDIO, false, false, "Invalid decoder type 'h264'"},
      {"libfaac", AVMEDIA_TYPE_AUDIO, false, false, "Unknown decoder 'libfaac'"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // No codec has the id -1, so a lookup that reports success without writing the id is noticed.
    int id = -1;
    Engine->LastError.clear();
    EXPECT_EQ(Engine->FindCodecID(c.Name, c.Type, c.Encoder, id), c.Ok);
    if (c.Ok) {
      EXPECT_STREQ(avcodec_get_name(static_cast<AVCodecID>(id)), c.ErrorOrCodec);
    } else {
      EXPECT_EQ(Engine->LastError, c.ErrorOrCodec);
    }
  }
  int id = -1;
  EXPECT_TRUE(Engine->FindCodecID("", AVMEDIA_TYPE_VIDEO, true, id));
  EXPECT_EQ(id, AV_CODEC_ID_NONE);
}
