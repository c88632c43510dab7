#pragma once

// The files an engine has opened: demuxers with a decoder context per stream, muxers with an encoder
// context per stream. A muxer stream has only codec parameters, so the engine keeps the codec
// context that describes the encoding; the transcode opens it and copies it into the stream.

#include <cstdint>
#include <string>
#include <vector>

#include "common/PartialFile.h"
#include "engine/EngineTypes.h"

namespace marvo {

struct TInputStream {
  AVStream *Stream = nullptr;  // owned by the demuxer context
  // Filled from the stream's codec parameters, plus the recorded decoding options; not opened yet.
  TCodecContextPtr Decoder;
  // The decoder named by the codec-name option when the file was opened, else nullptr (the
  // transcode then takes the library's decoder for the stream's codec id).
  const AVCodec *ForcedDecoder = nullptr;
};

// A picture kept with a song (its cover), not a picture stream to convert.
inline bool IsCoverPicture(const AVStream *stream) {
  return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

struct TInputFile {
  TInputFormatPtr Context;
  std::string FileName;
  std::vector<TInputStream> Streams;  // in the demuxer's stream order
  int64_t TsOffset = 0;               // microseconds added to the file's timestamps
  // Opened with a start time: the seek lands on a key frame before it, and the offset makes the
  // start time 0, so everything that ends before 0 is decoded only to reach the start.
  bool CutsBeforeZero = false;
};

struct TOutputStream {
  AVStream *Stream = nullptr;  // owned by the muxer context
  // The encoder settings (for a stream copy: its media type and sample aspect). The codec id is
  // set; the transcode opens the context and fills the stream's parameters from it.
  TCodecContextPtr Codec;
  // The encoder the context was made for: the one named by the codec-name option, else the
  // library's encoder for the format's default codec; nullptr for a stream copy or when none exists.
  const AVCodec *Encoder = nullptr;
  bool StreamCopy = false;
  // Made for a source without sound because the format needs a sound track: fed silence (SilentTrack.cpp).
  bool SilentTrack = false;
  float Quality = 0;           // QualityPerQScale x qscale when a fixed quantiser was asked
  std::string MatrixEncoding;  // of a downmix (the resampler's "matrix_encoding"); empty: none
  TBitstreamFilterChain BitstreamFilters;
};

struct TOutputFile {
  TOutputFormatPtr Context;  // owns its opened file (pb)
  std::string FileName;
  // A local output is written under a hidden name beside FileName and renamed when the run ends
  // well (FinishOutputFile); inactive for addresses and formats that write their own files.
  TPartialFile Partial;
  std::vector<TOutputStream> Streams;  // in the muxer's stream order
};

}  // namespace marvo
