/*
 * Turns a stream's HDR10 side data into the texts that x265 takes. Hdr10MetadataOf asks the open
 * container first, and only when both texts come back empty does it open the same file again and
 * decode up to one picture. A failure on that second path leaves the texts empty instead of
 * raising an error. X265Hdr10Params then joins whichever texts were found.
 */
#include "app/Hdr10Metadata.h"

#include <cmath>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "common/Format.h"
#include "medialib/AvPtr.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

namespace {

// A source whose first pictures carry no description has none: HEVC repeats it with its first key
// frame, which comes within the first packets of the stream.
constexpr int MaxPacketsRead = 200;

// x265 counts chromaticity in steps of 0.00002 and luminance in steps of 0.0001 cd/m².
long Steps(AVRational value, int perUnit) {
  // A zero denominator gives 0 here instead of a division by zero. For example 17/25 with 50000
  // steps per unit is 0.68 * 50000 = 34000.
  return value.den ? std::lround(av_q2d(value) * perUnit) : 0;
}

std::string MasterDisplayText(const AVMasteringDisplayMetadata &m) {
  // The text has a place for both parts, so a description with only one of them counts as unknown.
  if (!m.has_primaries || !m.has_luminance) return {};
  // The library lists the primaries as red, green, blue; x265 wants green, blue, red.
  const auto xy = [&](const AVRational(&point)[2]) {
    return Format("(%ld,%ld)", Steps(point[0], 50000), Steps(point[1], 50000));
  };
  return "G" + xy(m.display_primaries[1]) + "B" + xy(m.display_primaries[2]) + "R" + xy(m.display_primaries[0]) + "WP" +
         xy(m.white_point) + Format("L(%ld,%ld)", Steps(m.max_luminance, 10000), Steps(m.min_luminance, 10000));
}

std::string MaxCllText(const AVContentLightMetadata &c) {
  // Only a pair of zeros means unknown: 1000 and 0 still give "1000,0".
  if (c.MaxCLL == 0 && c.MaxFALL == 0) return {};
  return Format("%u,%u", c.MaxCLL, c.MaxFALL);
}

void FromStream(const AVStream &stream, THdr10Metadata &metadata) {
  // The reported size is checked before the cast, so a block shorter than the structure is
  // ignored.
  size_t size = 0;
  if (const uint8_t *data = av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
      data && size >= sizeof(AVMasteringDisplayMetadata))
    metadata.MasterDisplay = MasterDisplayText(*reinterpret_cast<const AVMasteringDisplayMetadata *>(data));
  if (const uint8_t *data = av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
      data && size >= sizeof(AVContentLightMetadata))
    metadata.MaxCll = MaxCllText(*reinterpret_cast<const AVContentLightMetadata *>(data));
}

void FromFrame(const AVFrame &frame, THdr10Metadata &metadata) {
  if (const AVFrameSideData *side = av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
    metadata.MasterDisplay = MasterDisplayText(*reinterpret_cast<const AVMasteringDisplayMetadata *>(side->data));
  if (const AVFrameSideData *side = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
    metadata.MaxCll = MaxCllText(*reinterpret_cast<const AVContentLightMetadata *>(side->data));
}

void FromFirstPicture(const std::string &url, int streamIndex, THdr10Metadata &metadata) {
  AVFormatContext *opened = nullptr;
  if (avformat_open_input(&opened, url.c_str(), nullptr, nullptr) < 0) return;
  TInputFormatPtr input(opened);
  // The second opening builds its own stream list, so the index is checked against it again.
  if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= input->nb_streams) return;
  const AVStream *stream = input->streams[streamIndex];
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return;
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return;
  // Frame threading would hold pictures back by several packets; one thread delivers the first one
  // sooner.
  decoder->thread_count = 1;
  {
    // The lock covers only the opening of the codec and is released before the reading loop.
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return;
  }
  TPacketPtr packet(av_packet_alloc());
  TFramePtr frame(av_frame_alloc());
  if (!packet || !frame) return;
  // The limit counts the packets of all streams, not just those of the wanted one.
  for (int read = 0; read < MaxPacketsRead && av_read_frame(input.get(), packet.get()) >= 0; ++read) {
    const bool ours = packet->stream_index == streamIndex;
    const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
    // Released before the checks below, so that no path through the loop keeps a packet.
    av_packet_unref(packet.get());
    if (!ours || sent < 0) continue;
    // A decoder that needs more input gives no frame yet, and the loop reads on. The first frame
    // ends the search even when it carries no description.
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      FromFrame(*frame, metadata);
      break;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  // Closed explicitly while the lock is held: left to its destructor, the decoder would go after
  // the lock, which was declared later.
  decoder.reset();
}

}  // namespace

THdr10Metadata Hdr10MetadataOf(const AVFormatContext &context, int streamIndex) {
  THdr10Metadata metadata;
  if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context.nb_streams) return metadata;
  FromStream(*context.streams[streamIndex], metadata);
  // One text from the container is enough to skip the decoding, and the other then stays empty.
  if (metadata.Empty() && context.url && *context.url) FromFirstPicture(context.url, streamIndex, metadata);
  return metadata;
}

std::string X265Hdr10Params(const THdr10Metadata &metadata) {
  std::string params;
  if (!metadata.MasterDisplay.empty()) params = "master-display=" + metadata.MasterDisplay;
  if (!metadata.MaxCll.empty()) params += (params.empty() ? "" : ":") + std::string("max-cll=") + metadata.MaxCll;
  return params;
}

}  // namespace marvo
