#pragma once

#include <cstdint>

#include "common/Bitmap.h"
#include "medialib/PictureTurn.h"
#include "probe/BgrConverter.h"
#include "probe/CustomAVProbe.h"

namespace marvo {

// A probe that can also seek and decode single pictures into 24-bit bitmaps, on a file that it
// opened itself. On an attached context both raise EAVProbeError: the context's owner is reading
// it, and moving its read position would corrupt the owner's work.
class TAVProbe : public TCustomAVProbe {
 public:
  TAVProbe();
  ~TAVProbe() override;

  // Also forgets the decoder, the scaler and the frame picture; LastFrameBitmap() survives.
  void Close() override;

  // Moves the read position of stream `streamIndex` (-1: the first video, else audio, else
  // subtitle stream) to `timeUs` microseconds from the start, limited to the stream's duration;
  // a time <= 0 goes back to the very beginning. False only without a file or with an invalid
  // index; a seek the demuxer refuses is logged and still answers true. Still pictures are never
  // seeked (logged, true).
  bool Seek(int streamIndex, int64_t timeUs);

  // Decodes the next picture of video stream `streamIndex` (-1: the first video stream) into the
  // frame bitmap and returns it, turned as players show it when the stream has a display matrix
  // (GetVideoInfo gives the same displayed size). The bitmap is empty when there is nothing to decode (no file, no
  // such stream, no decoder) and black, at the stream's size, when the file ends first. A still
  // picture is decoded once; later calls return the same picture.
  TBitmap &ReadFrameBitmap(int streamIndex = -1);

  // Decodes the next picture of video stream `streamIndex` (-1: the first video stream) as
  // ReadFrameBitmap does, for a caller that looks at the pixels themselves: the decoded picture in
  // its own pixel format, turned as players show it. The frame bitmap is left as it was. Valid
  // until the next read, seek or close; nullptr when there is nothing to decode or the file ends
  // first. A still picture gives its picture once.
  const AVFrame *ReadUprightPicture(int streamIndex = -1);

  // A copy of the last picture that ReadFrameBitmap decoded; empty before the first.
  TBitmap &LastFrameBitmap() { return FCopyBitmap; }

  // True when the last decoded picture came from a still picture file.
  bool ImageRead() const { return FImageRead; }
  // The decoder opened by ReadFrameBitmap, or nullptr.
  const AVCodecContext *DecoderContext() const { return FDecoderContext.get(); }
  int RGBBufferSize() const { return FConverter.BufferSize(); }

 private:
  void ClosePictureState();
  // The video stream that a read of `streamIndex` decodes, with its decoder open; -1 (logged) when
  // there is none to decode.
  int PictureStream(int streamIndex);
  // Opens a decoder for stream `index` unless it is the one already open; logs and answers
  // false when there is none or it cannot be opened.
  bool PrepareDecoder(int index);
  void FreeDecoder();
  // Decodes until a picture of stream `index` is ready. False at the end of the file.
  bool DecodeNextPicture(int index);

  TCodecContextPtr FDecoderContext;
  int FDecoderStream = -1;
  bool FDraining = false;  // the end of the file was handed to the decoder; it is emptying its delay
  probe::TBgrConverter FConverter;
  TFramePtr FFrame;
  TPictureTurner FTurner;
  TPacketPtr FPacket;
  TBitmap FFrameBitmap;
  TBitmap FCopyBitmap;
  bool FImageRead = false;
};

}  // namespace marvo
