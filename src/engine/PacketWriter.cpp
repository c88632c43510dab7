// The way out of every packet: bitstream filters, then the muxer. Also the one place where an
// encoder's packets are collected, stamped and counted, for the video and audio paths and for
// the drain at the end of a run.

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "common/Format.h"
#include "engine/EngineText.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

// The first output's size and position, for readers on another thread than the writer.
void PublishWrittenSize(TCustomFFmpeg &e, AVFormatContext *muxer) {
  // The writer knows only its muxer, so the first output is recognised by its context pointer;
  // packets of further outputs leave these figures alone.
  if (!e.RunTables || e.OutputFiles.empty() || e.OutputFiles.front().Context.get() != muxer || !muxer->pb) return;
  e.RunTables->FirstOutputPosition = avio_tell(muxer->pb);
  e.RunTables->FirstOutputSize = OutputFileSize(muxer);
}

// Hands the packet to the interleaving queue, which takes over its reference and leaves the packet
// blank. Whatever is needed from the packet must therefore be read before this call.
void MuxPacket(TCustomFFmpeg &e, AVFormatContext *muxer, AVPacket *packet) {
  const int result = av_interleaved_write_frame(muxer, packet);
  if (result >= 0) {
    PublishWrittenSize(e, muxer);
    return;
  }
  // A stop interrupts the I/O and can come back as AVERROR_EXIT. It is tested first, because the
  // interrupted I/O context may hold an error too and the stop would then be reported as a failed
  // write.
  if (result == AVERROR_EXIT && e.StopRequested) throw EConversionStopped("stopped while writing");
  // An error kept in the I/O context points to the output itself; without one the muxer refused
  // the packet.
  if (muxer->pb && muxer->pb->error < 0) throw FFmpegException(e.WriteFailureText(muxer, result));
  throw FFmpegException(OpenErrorText("av_interleaved_write_frame()", result));
}

// Each depth needs a packet of its own: the one at depth 0 is still in use while the filter at
// depth 1 delivers its output. Growing the vector moves the owners, not the packets, so pointers
// held further up the recursion stay valid. Without RunTables the caller's `spare` owns the packet
// and must outlive its use.
AVPacket *FilterOutputPacket(TCustomFFmpeg &e, size_t depth, TPacketPtr &spare) {
  if (!e.RunTables) {
    spare = MakePacket();
    return spare.get();
  }
  std::vector<TPacketPtr> &packets = e.RunTables->FilterPackets;
  while (packets.size() <= depth) packets.push_back(MakePacket());
  return packets[depth].get();
}

// Declared ahead because the two functions call each other, one level deeper in the chain each
// time.
void ReceiveFiltered(TCustomFFmpeg &e, AVFormatContext *muxer, AVCodecContext *encoder, TBitstreamFilterChain &chain,
                     size_t depth, int streamIndex);

// Runs the packet through the filters from `depth` on, then writes what comes out.
void FilterFrom(TCustomFFmpeg &e, AVFormatContext *muxer, AVPacket *packet, AVCodecContext *encoder,
                TBitstreamFilterChain &chain, size_t depth) {
  // Past the last filter, or at once when the chain is empty, the packet is ready for the muxer.
  if (depth == chain.size()) {
    MuxPacket(e, muxer, packet);
    return;
  }
  AVBSFContext *bsf = chain[depth].get();
  // Read before sending, since a filter that accepts the packet resets its fields.
  const int streamIndex = packet->stream_index;
  // An empty packet would read as the end of the stream to the filter.
  if (packet->size == 0 && packet->side_data_elems == 0) {
    FilterFrom(e, muxer, packet, encoder, chain, depth + 1);
    return;
  }
  const int result = av_bsf_send_packet(bsf, packet);
  // A refused packet is left untouched by the filter, so after the report it can go on unfiltered
  // to the next depth.
  if (result < 0) {
    ReportBitstreamFilterFailure(e, bsf, streamIndex, encoder, result);
    FilterFrom(e, muxer, packet, encoder, chain, depth + 1);
    return;
  }
  ReceiveFiltered(e, muxer, encoder, chain, depth, streamIndex);
}

void ReceiveFiltered(TCustomFFmpeg &e, AVFormatContext *muxer, AVCodecContext *encoder, TBitstreamFilterChain &chain,
                     size_t depth, int streamIndex) {
  AVBSFContext *bsf = chain[depth].get();
  TPacketPtr spare;
  AVPacket *out = FilterOutputPacket(e, depth, spare);
  // One packet in can give none, one or several out. Each goes through the rest of the chain
  // before the next is fetched, which keeps their order.
  for (;;) {
    const int result = av_bsf_receive_packet(bsf, out);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
    if (result < 0) {
      ReportBitstreamFilterFailure(e, bsf, streamIndex, encoder, result);
      break;
    }
    out->stream_index = streamIndex;
    FilterFrom(e, muxer, out, encoder, chain, depth + 1);
    av_packet_unref(out);
  }
}

}  // namespace

void TCustomFFmpeg::WriteOutputPacket(AVFormatContext *muxer, AVPacket *packet, AVCodecContext *encoder,
                                      TBitstreamFilterChain &filters) {
  FilterFrom(*this, muxer, packet, encoder, filters, 0);
  av_packet_unref(packet);
}

// Ends the filters from front to back. With two filters, what the first still held passes through
// the second, which has not been ended yet; the other way round it would arrive at a closed
// filter. The encoder's last packet must have gone through before this.
void FlushBitstreamFilters(TCustomFFmpeg &e, TOutputFile &file, TOutputStreamState &ost) {
  TBitstreamFilterChain &chain = ost.Output->BitstreamFilters;
  for (size_t depth = 0; depth < chain.size(); ++depth) {
    if (av_bsf_send_packet(chain[depth].get(), nullptr) < 0) continue;
    ReceiveFiltered(e, file.Context.get(), ost.Encoder, chain, depth, ost.Stream->index);
  }
}

// Keeps the furthest end time seen, as packets with reordered pictures do not arrive in pts order.
// The stamps must already be in the stream's time base: start 9000 and duration 3600 at 1/90000
// end at 0.14 s. A packet without any stamp changes nothing.
void NoteMuxedPacket(TOutputStreamState &ost, const AVPacket *packet) {
  const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (start == AV_NOPTS_VALUE) return;
  const double end =
      static_cast<double>(start + std::max<int64_t>(0, packet->duration)) * av_q2d(ost.Stream->time_base);
  ost.MuxedSeconds = std::max(ost.MuxedSeconds.Load(), end);
}

int64_t OutputFileSize(const AVFormatContext *muxer) {
  AVIOContext *pb = muxer->pb;
  if (!pb) return 0;
  int64_t size = avio_size(pb);
  // An output that cannot tell its size, such as a pipe, is measured by its write position.
  if (size < 0) size = avio_tell(pb);
  return size;
}

// With an EncodeStage the first output's size is the one stored after the last successful write,
// so the muxer's I/O context is not touched from here.
int64_t WrittenSize(const TCustomFFmpeg &e, const TOutputFile &file) {
  if (e.RunTables && e.RunTables->EncodeStage && &file == &e.OutputFiles.front()) return e.RunTables->FirstOutputSize;
  return OutputFileSize(file.Context.get());
}

int64_t WrittenPosition(const TCustomFFmpeg &e, const TOutputFile &file) {
  if (e.RunTables && e.RunTables->EncodeStage && &file == &e.OutputFiles.front())
    return e.RunTables->FirstOutputPosition;
  return file.Context->pb ? avio_tell(file.Context->pb) : 0;
}

// Encoded video is measured by its sync position, other streams by what was handed to the muxer. A
// position of 250 at 1/25 with a ClockShift of 40000 gives 10 - 0.04 = 9.96 s.
double OutputStreamSeconds(const TOutputStreamState &ost) {
  // Measured on the input's clock: a shift for an encoder's delay is no part of the converted length.
  const double shift = static_cast<double>(ost.ClockShift) / 1000000.0;
  if (ost.EncodingNeeded && ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO)
    return static_cast<double>(ost.SyncPosition) * av_q2d(ost.Encoder->time_base) - shift;
  return ost.MuxedSeconds - shift;
}

void RecordCodedFrame(TOutputStreamState &ost, const AVPacket *packet) {
  ost.HasCodedFrame = true;
  ost.CodedKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  size_t size = 0;
  const uint8_t *stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 6) return;
  // Layout: quality (32-bit), picture type (8-bit), error count (8-bit), 2 reserved bytes, then
  // that many 64-bit plane errors; all little-endian.
  ost.CodedQuality = static_cast<int>(AV_RL32(stats));
  ost.CodedPictType = stats[4];
  const int errors = std::min<int>(stats[5], 4);
  // The count is checked against the real size as well: 24 bytes with a count of 3 give two
  // errors, since the third would end at byte 32.
  for (int i = 0; i < errors && 8 + 8 * static_cast<size_t>(i + 1) <= size; ++i)
    ost.CodedError[i] = static_cast<int64_t>(AV_RL64(stats + 8 + 8 * i));
}

// Sends one frame, or null to drain the encoder, and writes every packet that is ready. Returns
// the size of the last packet before bitstream filtering, or 0 when the encoder gave none yet.
int TCustomFFmpeg::EncodeFrameAndWrite(TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame) {
  AVCodecContext *enc = ost.Encoder;
  const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
  const char *failure = video ? "Video encoding failed" : "Audio encoding failed";
  int result = avcodec_send_frame(enc, frame);
  // A second flush of an encoder that already ended is harmless.
  if (result < 0 && !(result == AVERROR_EOF && !frame)) throw FFmpegException(failure);

  TPacketPtr spare;
  AVPacket *packet = RunTables ? RunTables->EncodedPacket.get() : (spare = MakePacket()).get();
  int lastSize = 0;
  for (;;) {
    result = avcodec_receive_packet(enc, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
    if (result < 0) throw FFmpegException(failure);
    RecordCodedFrame(ost, packet);
    if (ost.PassLogFile && enc->stats_out) std::fprintf(ost.PassLogFile.get(), "%s", enc->stats_out);
    lastSize = packet->size;
    (video ? VideoBytes : AudioBytes) += packet->size;
    packet->stream_index = ost.Stream->index;
    // From here the stamps are in the stream's units: pts 3 at 1/25 becomes 10800 at 1/90000.
    // StampOffset is added afterwards, so it counts in those units too.
    av_packet_rescale_ts(packet, enc->time_base, ost.Stream->time_base);
    if (video && ost.VideoPath.StampOffset != 0) {
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += ost.VideoPath.StampOffset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += ost.VideoPath.StampOffset;
    }
    // Must come before the write, which leaves the packet blank.
    NoteMuxedPacket(ost, packet);
    WriteOutputPacket(file.Context.get(), packet, enc, ost.Output->BitstreamFilters);
  }
  return lastSize;
}

}  // namespace marvo
