/*
 * Seeks in a media file and decodes single pictures of its video streams, either into a 24-bit
 * bitmap or as the decoded frame turned upright. Both kinds of read take the same path:
 * PictureStream picks and checks the stream, PrepareDecoder opens or reuses the one decoder, and
 * DecodeNextPicture feeds it packets until a picture comes out. Reads and seeks share the file's
 * read position, so a read carries on where the last one stopped. Reading another stream replaces
 * the decoder but does not rewind the file.
 */
#include "probe/AVProbe.h"

#include <mutex>

#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "probe/ProbeLog.h"

namespace marvo {

using namespace probe;

namespace {

// The log line of a message ends with a line feed; LastError holds it without.
std::string WithoutNewline(const char *message) {
  std::string text = message;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

TAVProbe::TAVProbe() : FFrame(MakeFrame()), FPacket(MakePacket()) {}

// Base destructors cannot reach this class's Close, so the picture state is released here.
TAVProbe::~TAVProbe() {
  // The base destructor then closes an owned context.
  ClosePictureState();
}

void TAVProbe::Close() {
  ClosePictureState();
  TCustomAVProbe::Close();
}

void TAVProbe::ClosePictureState() {
  FImageRead = false;
  FFrameBitmap.SetSize(0, 0);
  FConverter.Reset();
  FreeDecoder();
}

// Takes the same library lock under which PrepareDecoder opens decoders.
void TAVProbe::FreeDecoder() {
  if (FDecoderContext) {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    FDecoderContext.reset();
  }
  FDecoderStream = -1;
  FDraining = false;
}

bool TAVProbe::Seek(int streamIndex, int64_t timeUs) {
  AVFormatContext *context = FormatContext();
  if (context && !OwnsContext()) {
    Log(LogInfo, std::string(MsgSeekReadOnly) + "\n");
    SetLastError(MsgSeekReadOnly);
    throw EAVProbeError(MsgSeekReadOnly);
  }
  if (!context) {
    Log(LogInfo, MsgFileNotLoaded);
    SetLastError(WithoutNewline(MsgFileNotLoaded));
    return false;
  }
  if (IsStillImageFormat()) {
    Log(LogInfo, MsgImageNoSeek);
    return true;
  }
  const int64_t time = timeUs < 0 ? 0 : timeUs;

  // With no video, audio or subtitle stream the index stays -1, and the seek below then uses the
  // whole file's clock in microseconds.
  int index = streamIndex;
  if (index < 0) {
    if (FirstVideoStream() >= 0)
      index = FirstVideoStream();
    else if (FirstAudioStream() >= 0)
      index = FirstAudioStream();
    else
      index = FirstSubtitleStream();
  }
  if (index >= StreamCount()) {
    Log(LogError, Format(MsgStreamIndexInvalid, index));
    return false;
  }

  int64_t target;
  int64_t offset;
  if (index >= 0) {
    const AVStream *stream = context->streams[index];
    // In a time base of 1/90000, 2000000 microseconds become 180000; a start time of 3000 then
    // makes the target 183000.
    target = av_rescale_q(time, AVRational{1, 1000000}, stream->time_base);
    // The duration is a length, so the limit applies before the start offset is added. An unknown
    // duration is not positive and sets no limit.
    if (stream->duration > 0 && stream->duration < target) target = stream->duration;
    offset = stream->start_time;
  } else {
    target = time;
    if (context->duration > 0 && context->duration < target) target = context->duration;
    offset = context->start_time;
  }
  if (offset != AV_NOPTS_VALUE) target += offset;

  // The decoder still holds pictures from the old position, which the next read would otherwise
  // return.
  if (FDecoderContext) avcodec_flush_buffers(FDecoderContext.get());
  FDraining = false;

  // Marked before the outcome is known, so TakeLoadedFile refuses the file even after a failed
  // seek.
  MarkReadPositionMoved();
  // For a time of zero or less the computed target is not used: the seek asks for timestamp 0 or
  // earlier.
  const int result =
      timeUs > 0 ? av_seek_frame(context, index, target, 0) : av_seek_frame(context, index, 0, AVSEEK_FLAG_BACKWARD);
  if (result != 0) Log(LogError, Format(MsgCouldNotSeek, static_cast<double>(timeUs) / 1000000.0));
  return true;
}

// Only chooses the stream; the callers open its decoder with PrepareDecoder afterwards.
int TAVProbe::PictureStream(int streamIndex) {
  AVFormatContext *context = FormatContext();
  if (context && !OwnsContext()) {
    Log(LogInfo, std::string(MsgReadReadOnly) + "\n");
    SetLastError(MsgReadReadOnly);
    throw EAVProbeError(MsgReadReadOnly);
  }
  if (!context) {
    Log(LogInfo, MsgFileNotLoaded);
    return -1;
  }
  const int index = streamIndex < 0 ? FirstVideoStream() : streamIndex;
  if (index < 0) {
    Log(LogError, MsgNoVideoStream);
    return -1;
  }
  const AVStream *stream = ValidStream(index);
  if (!stream) return -1;
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    Log(LogError, Format(MsgNotVideoStream, index));
    return -1;
  }
  return index;
}

TBitmap &TAVProbe::ReadFrameBitmap(int streamIndex) {
  const int index = PictureStream(streamIndex);
  if (index < 0) {
    FFrameBitmap.SetSize(0, 0);
    return FFrameBitmap;
  }
  // A still picture cannot be read twice: keep the one already decoded.
  if (FImageRead && IsStillImageFormat()) return FFrameBitmap;

  const AVStream *stream = FormatContext()->streams[index];
  const int width = stream->codecpar->width;
  const int height = stream->codecpar->height;
  if (width <= 0 || height <= 0 || !PrepareDecoder(index)) {
    FFrameBitmap.SetSize(0, 0);
    return FFrameBitmap;
  }
  const TPictureTurn turn = TPictureTurn::OfStream(stream);
  // Sized before decoding so that the black picture for an early end of file has the stream's
  // displayed size.
  FFrameBitmap.SetSize(turn.DisplayedWidth(width, height), turn.DisplayedHeight(width, height));

  if (!DecodeNextPicture(index)) {
    Log(LogDetail, MsgStreamEof);
    FFrameBitmap.Fill(0, 0, 0);
    return FFrameBitmap;
  }
  // The picture decides the size: a stream may change its size after the header.
  const AVFrame *upright = FTurner.Turn(FFrame.get(), turn);
  const bool converted = upright && FConverter.Convert(*upright, FFrameBitmap);
  // Released only after the conversion, since the upright picture may still use this frame's data.
  av_frame_unref(FFrame.get());
  if (!converted) {
    Log(LogError, MsgNoRgbConversion);
    FFrameBitmap.Fill(0, 0, 0);
    return FFrameBitmap;
  }
  // Reached only on success, so a failed read leaves the last good picture in the copy.
  FCopyBitmap = FFrameBitmap;
  FImageRead = IsStillImageFormat();
  return FFrameBitmap;
}

const AVFrame *TAVProbe::ReadUprightPicture(int streamIndex) {
  const int index = PictureStream(streamIndex);
  if (index < 0 || !PrepareDecoder(index)) return nullptr;
  if (!DecodeNextPicture(index)) {
    Log(LogDetail, MsgStreamEof);
    return nullptr;
  }
  // The decoded picture stays referenced until the next decode takes its place.
  return FTurner.Turn(FFrame.get(), TPictureTurn::OfStream(FormatContext()->streams[index]));
}

bool TAVProbe::PrepareDecoder(int index) {
  // Reuse keeps the pictures the decoder is still holding back; a new decoder would lose them.
  if (FDecoderContext && FDecoderStream == index) return true;
  FreeDecoder();
  const AVStream *stream = FormatContext()->streams[index];
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    Log(LogError, Format(MsgUnsupportedCodec, static_cast<int>(stream->codecpar->codec_id), index));
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  // Freed on every failure below while the lock is still held.
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  bool opened = decoder && avcodec_parameters_to_context(decoder.get(), stream->codecpar) >= 0;
  if (opened) {
    // Tells the decoder the unit of the packets' timestamps.
    decoder->pkt_timebase = stream->time_base;
    opened = avcodec_open2(decoder.get(), codec, nullptr) >= 0;
  }
  if (!opened) {
    Log(LogError, Format(MsgCannotOpenCodec, index));
    return false;
  }
  FDecoderContext = std::move(decoder);
  FDecoderStream = index;
  FDraining = false;
  return true;
}

bool TAVProbe::DecodeNextPicture(int index) {
  if (!FFrame || !FPacket) return false;
  AVFormatContext *context = FormatContext();
  AVCodecContext *decoder = FDecoderContext.get();
  for (;;) {
    // Asking for pictures before sending more input empties the decoder first, as one packet can
    // yield several.
    const int received = avcodec_receive_frame(decoder, FFrame.get());
    if (received == 0) {
      if (FFrame->width > 0 && FFrame->height > 0) return true;
      av_frame_unref(FFrame.get());
      continue;
    }
    // A later call without a seek meets the end of the file again and also answers false.
    if (FDraining || received == AVERROR_EOF) {
      // The decoder's delay is emptied: make it usable again for the next seek.
      avcodec_flush_buffers(decoder);
      FDraining = false;
      return false;
    }
    // It wants input (or the last packet did not decode): read on.
    MarkReadPositionMoved();
    // A read error counts as the end of the file too.
    if (av_read_frame(context, FPacket.get()) < 0) {
      // Decoders hold back a few pictures; the end of the file lets them go.
      avcodec_send_packet(decoder, nullptr);
      FDraining = true;
      continue;
    }
    // Packets of other streams are dropped, and a packet the decoder rejects is skipped because
    // the result is not checked.
    if (FPacket->stream_index == index) avcodec_send_packet(decoder, FPacket.get());
    av_packet_unref(FPacket.get());
  }
}

}  // namespace marvo
