#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "medialib/AvPtr.h"
#include "medialib/DecoderErrorWatch.h"

using namespace marvo;

namespace {

// A library object of another class, laid out as they all are: its class first.
AVClass MakeOtherClass() {
  AVClass other{};
  other.class_name = "other";
  other.item_name = av_default_item_name;
  other.version = LIBAVUTIL_VERSION_INT;
  return other;
}
const AVClass OtherClass = MakeOtherClass();
struct TOtherObject {
  const AVClass *Class = &OtherClass;
};

TCodecContextPtr DecoderContext(void *opaque) {
  TCodecContextPtr context(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_HEVC)));
  if (context) context->opaque = opaque;
  return context;
}

}  // namespace

// Only errors logged against a decoder that carries a live watch's token reach that watch, once.
TEST(DecoderErrorWatchTest, ErrorsAgainstTheWatchedDecoderReachItsWatchOnly) {
  InstallLibraryLogWatch();
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);  // the lines are noted, not printed
  TDecoderErrorWatch watch;
  TDecoderErrorWatch other;
  TCodecContextPtr watched = DecoderContext(watch.Token());
  ASSERT_TRUE(watched);

  av_log(watched.get(), AV_LOG_WARNING, "a warning\n");
  av_log(watched.get(), AV_LOG_INFO, "information\n");
  EXPECT_FALSE(watch.TakeError());

  av_log(watched.get(), AV_LOG_ERROR, "The cu_qp_delta 62 is outside the valid range [-32, 31].\n");
  EXPECT_TRUE(watch.TakeError());
  EXPECT_FALSE(watch.TakeError()) << "taken once";
  EXPECT_FALSE(other.TakeError());

  // A context whose opaque is no watch (another owner's pointer), and objects of other classes.
  int foreign = 0;
  TCodecContextPtr unwatched = DecoderContext(&foreign);
  av_log(unwatched.get(), AV_LOG_ERROR, "an error\n");
  av_log(nullptr, AV_LOG_ERROR, "an error\n");
  TOtherObject object;
  av_log(&object, AV_LOG_ERROR, "an error\n");
  EXPECT_FALSE(watch.TakeError());
  EXPECT_FALSE(other.TakeError());
  EXPECT_EQ(foreign, 0);

  // A watch that is gone is not written to, even by a context that still carries its token.
  {
    auto gone = std::make_unique<TDecoderErrorWatch>();
    TCodecContextPtr orphan = DecoderContext(gone->Token());
    gone.reset();
    av_log(orphan.get(), AV_LOG_ERROR, "an error\n");
  }
  EXPECT_FALSE(watch.TakeError());
  av_log_set_level(level);
}
