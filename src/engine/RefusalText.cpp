/*
 * Puts into words why an encoder or a container refused its streams, with advice on which profile
 * setting to change. The functions do not detect a refusal; they look for a likely cause by
 * comparing the request with what the encoder or container declares. EncoderRequestOf takes down
 * the settings of a codec context, and EncoderRefusalText later explains them according to the
 * kind of stream. HeaderRefusalText does the same for one output file, going through its streams.
 * When no particular cause is found, a general sentence is returned, so there is always a text.
 */
#include "engine/RefusalText.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "common/Format.h"

namespace marvo {

namespace {

const char *KindWords(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return "picture";
    case AVMEDIA_TYPE_AUDIO:
      return "sound track";
    case AVMEDIA_TYPE_SUBTITLE:
      return "subtitle track";
    default:
      return "stream";
  }
}

// "The sound track (stream #1 of the source, flac)": what the user knows the stream by.
std::string StreamWords(const TTranscodeTables &t, const TOutputStreamState &ost) {
  // The kind is taken from the output stream, while the number and codec name come from the input
  // stream, as those are what the source file shows. SourceIndex is a position in InputStreams and
  // can differ from the stream number printed. An index outside that table leaves just the kind.
  const AVMediaType type = ost.Stream->codecpar->codec_type;
  if (ost.Output && ost.Output->SilentTrack) return "The silent sound track that the container needs";
  if (ost.SourceIndex < 0 || ost.SourceIndex >= static_cast<int>(t.InputStreams.size()))
    return Format("The %s", KindWords(type));
  const TInputStreamState &ist = t.InputStreams[static_cast<size_t>(ost.SourceIndex)];
  return Format("The %s (stream #%d of the source, %s)", KindWords(type), ist.StreamIndex,
                avcodec_get_name(ist.Stream->codecpar->codec_id));
}

// Matches the muxer's short name exactly. Other muxers are called by their long name, or by the
// short one when they have none.
std::string ContainerWords(const AVOutputFormat *format) {
  const std::string name = format->name;
  if (name == "mp4") return "MP4";
  if (name == "ipod") return "iPod MP4";
  if (name == "psp") return "PSP MP4";
  if (name == "mov") return "QuickTime MOV";
  if (name == "3gp" || name == "3g2") return "3GPP";
  if (name == "avi") return "AVI";
  if (name == "matroska") return "Matroska (MKV)";
  if (name == "webm") return "WebM";
  if (name == "mpeg" || name == "vob" || name == "dvd" || name == "svcd" || name == "vcd") return "MPEG";
  return format->long_name ? format->long_name : name;
}

std::string EncoderWords(const AVCodec *encoder) {
  return Format("the %s encoder", encoder->name);
}

// Three items become "a, b or c", two "a or b", and a single item stands alone.
std::string JoinList(const std::vector<std::string> &items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

// The text begins with a colon because it is appended to "cannot be encoded". Sample rates are
// checked before channels, so when both are wrong only the rate is named. A null list means that
// the encoder declares no limit, and that check is skipped.
std::string AudioReason(const TEncoderRequest &c, const AVCodec *encoder) {
  if (encoder->supported_samplerates) {
    std::vector<std::string> rates;
    bool listed = false;
    // The encoder's list ends with a 0. The whole list is walked even after a match, as the names
    // are gathered in the same pass.
    for (const int *rate = encoder->supported_samplerates; *rate; ++rate) {
      rates.push_back(Format("%d", *rate));
      listed = listed || *rate == c.SampleRate;
    }
    if (!listed)
      return Format(
          ": %s takes a sample rate of %s Hz, not %d Hz. Choose one of those sample rates in the profile settings.",
          EncoderWords(encoder).c_str(), JoinList(rates).c_str(), c.SampleRate);
  }
  if (encoder->ch_layouts) {
    std::vector<std::string> layouts;
    bool listed = false;
    for (const AVChannelLayout *layout = encoder->ch_layouts; layout->nb_channels; ++layout) {
      char name[64] = {0};
      av_channel_layout_describe(layout, name, sizeof name);
      // Different layouts can have the same description once written out, and each is offered to
      // the user once.
      if (std::find(layouts.begin(), layouts.end(), name) == layouts.end()) layouts.push_back(name);
      // The request holds its layout as text, so names are compared. Both sides come from
      // av_channel_layout_describe with a buffer of 64 bytes, which makes equal layouts give equal
      // text.
      listed = listed || c.Layout == name;
    }
    if (!listed)
      return Format(
          ": %s takes the channels %s, not %s. Choose a channel setting it takes (stereo 2 channels, for instance) in "
          "the profile settings.",
          EncoderWords(encoder).c_str(), JoinList(layouts).c_str(), c.Layout.c_str());
  }
  // Every declared limit was met, so all the settings are listed instead of blaming one. A bit
  // rate of 128000 is shown as 128 kbit/s.
  return Format(
      ": %s refused its settings (%d Hz, %d channels (%s), %lld kbit/s). Choose another sample rate, channel setting "
      "or bit rate in the profile settings, or another profile; the log has the encoder's own words.",
      EncoderWords(encoder).c_str(), c.SampleRate, c.Channels, c.Layout.c_str(),
      static_cast<long long>(c.BitRate / 1000));
}

std::string VideoReason(const TEncoderRequest &c, const AVCodec *encoder) {
  // Without a frame rate the time base is turned over: 1001/30000 reads as 30000/1001 pictures a
  // second.
  const AVRational rate = c.FrameRate.num > 0 ? c.FrameRate : AVRational{c.TimeBase.den, c.TimeBase.num};
  // The denominator of the time base is the number of steps in a second when its numerator is 1. A
  // time base of 1/90000 therefore ends here, while 1001/30000 passes.
  if (encoder->id == AV_CODEC_ID_MPEG4 && c.TimeBase.den > 65535)
    return Format(
        ": MPEG-4 Part 2 counts time in at most 65535 steps a second, and a frame rate of %d/%d needs %d. Choose a "
        "standard frame rate (25 or 29.97, for instance) in the profile settings.",
        rate.num, rate.den, c.TimeBase.den);
  if (encoder->id == AV_CODEC_ID_H263) {
    static const int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    // Width and height must match the same entry: 352x240 is refused although 352 occurs in the
    // list.
    const bool listed = std::any_of(std::begin(sizes), std::end(sizes),
                                    [&](const int(&s)[2]) { return s[0] == c.Width && s[1] == c.Height; });
    if (!listed)
      return Format(
          ": H.263 takes the picture sizes 128x96, 176x144, 352x288, 704x576 or 1408x1152, not %dx%d. Choose one of "
          "those sizes, or the H.263+ or MPEG-4 encoder, in the profile settings.",
          c.Width, c.Height);
  }
  return Format(
      ": %s refused its settings (%dx%d, %d/%d pictures a second, %lld kbit/s). Choose another frame size, frame "
      "rate or bit rate in the profile settings, or another profile; the log has the encoder's own words.",
      EncoderWords(encoder).c_str(), c.Width, c.Height, rate.num, rate.den, static_cast<long long>(c.BitRate / 1000));
}

// Whether the container stores the stream's codec. The library marks FLAC in the MP4 family as
// experimental: players are not expected to read it there, and the muxer refuses it.
bool Stores(const AVOutputFormat *format, AVCodecID codec) {
  // FLAC is answered by name before the library is asked, so the result for these containers does
  // not depend on its query.
  const std::string name = format->name;
  if (codec == AV_CODEC_ID_FLAC &&
      (name == "mp4" || name == "ipod" || name == "psp" || name == "mov" || name == "3gp" || name == "3g2"))
    return false;
  // The query gives a negative value when the muxer has no information. That counts as stored, so
  // a stream is not blamed on a mere unknown.
  return avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) != 0;
}

}  // namespace

// Copies the values, with the layout as text, so the result does not depend on the context
// afterwards. With no channels the layout stays empty.
TEncoderRequest EncoderRequestOf(const AVCodecContext &c) {
  TEncoderRequest asked;
  asked.Type = c.codec_type;
  asked.SampleRate = c.sample_rate;
  asked.Channels = c.ch_layout.nb_channels;
  char layout[64] = {0};
  if (c.ch_layout.nb_channels > 0) av_channel_layout_describe(&c.ch_layout, layout, sizeof layout);
  asked.Layout = layout;
  asked.Width = c.width;
  asked.Height = c.height;
  asked.TimeBase = c.time_base;
  asked.FrameRate = c.framerate;
  asked.BitRate = c.bit_rate;
  return asked;
}

// The kind in the request, not that of the output stream, selects the explanation. Subtitles and
// other kinds have no settings to compare and get the general advice.
std::string EncoderRefusalText(const TTranscodeTables &t, const TOutputStreamState &ost, const AVCodec *encoder,
                               const TEncoderRequest &asked) {
  const std::string stream = StreamWords(t, ost);
  if (asked.Type == AVMEDIA_TYPE_AUDIO) return stream + " cannot be encoded" + AudioReason(asked, encoder);
  if (asked.Type == AVMEDIA_TYPE_VIDEO) return stream + " cannot be encoded" + VideoReason(asked, encoder);
  return Format(
      "%s cannot be encoded: %s refused it. Choose a profile that converts it to another format, or one "
      "whose container keeps it as it is.",
      stream.c_str(), EncoderWords(encoder).c_str());
}

// Looks for causes from the particular to the general: the PSP rule on the number of streams, then
// the first stream whose codec the container does not store, then a sentence that names only the
// container.
std::string HeaderRefusalText(const TTranscodeTables &t, const TOutputFile &file, int fileIndex) {
  const AVOutputFormat *format = file.Context->oformat;
  const std::string container = ContainerWords(format);
  int pictures = 0, sounds = 0;
  for (const TOutputStreamState &ost : t.OutputStreams) {
    if (ost.FileIndex != fileIndex) continue;
    const AVCodecParameters *par = ost.Stream->codecpar;
    // The comparison adds 1 or 0, so only streams of this file with the matching kind are counted.
    pictures += par->codec_type == AVMEDIA_TYPE_VIDEO;
    sounds += par->codec_type == AVMEDIA_TYPE_AUDIO;
  }
  // Checked before the codecs, because each stream may be storable by itself while the set as a
  // whole is not.
  if (std::string(format->name) == "psp" && (pictures != 1 || sounds != 1))
    return pictures == 0 ? "PSP files need a picture and a sound track, and this source has no picture. Choose a "
                           "sound-only profile for it (M4A, MP3 or AAC), or a profile without a device's rules."
                         : "PSP files need a picture and a sound track, and this source has no sound. Choose a "
                           "profile without a device's rules, such as MP4 or AVI.";
  for (const TOutputStreamState &ost : t.OutputStreams) {
    if (ost.FileIndex != fileIndex) continue;
    const AVCodecParameters *par = ost.Stream->codecpar;
    if (Stores(format, par->codec_id)) continue;
    const char *codec = avcodec_get_name(par->codec_id);
    // A copied stream has no encoder to change, so the advice is to convert it or take another
    // container. For an encoded one, choosing another encoder is enough.
    if (!ost.EncodingNeeded)
      return Format(
          "%s cannot be copied into %s files: they cannot hold %s. Choose a profile that converts it, or a "
          "container that holds %s as it is (Matroska holds nearly every format).",
          StreamWords(t, ost).c_str(), container.c_str(), codec, codec);
    return Format(
        "%s cannot be stored in %s files as %s. Choose another encoder for it in the profile settings, or "
        "another profile.",
        StreamWords(t, ost).c_str(), container.c_str(), codec);
  }
  // Reached when every codec of the file passed the check, so no single stream can be named.
  return Format(
      "The %s container refused the streams it was given. Choose another profile; the log has the "
      "container's own words.",
      container.c_str());
}

}  // namespace marvo
