#pragma once

// What a sound encoder takes. Encoders list the rates and channel layouts they accept, and refuse
// to open for any other; a camera's 11024 Hz or a film's 5.1(side) would then fail the whole file.
// The output stream is given the nearest shape the encoder takes instead, and the log says so.
//
// Lossless encoders also keep the source's depth: a 24-bit source reaches them at 32 bits instead
// of through the 16-bit hand-over that every other encoder is fed (see the audio path).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace marvo {

class TCustomFFmpeg;
struct TOutputStreamState;
struct TInputStreamState;

// The listed rate nearest to `rate` (the higher one of two equally near); `rate` itself when the
// encoder lists none or lists it.
int NearestEncoderRate(const AVCodec *encoder, int rate);

// The listed layout nearest to `layout`: the same channel count with most channels in common, else
// the largest one with fewer channels (a mix-down), else the smallest. A copy of `layout` when the
// encoder lists none or lists it. The caller uninitialises the result.
AVChannelLayout NearestEncoderLayout(const AVCodec *encoder, const AVChannelLayout &layout);

// Whether a source of these parameters has more than 16 bits a lossless encoder would cut.
bool DeeperThan16Bits(const AVCodecParameters *source);

// Fits the (not yet opened) encoder of an encoded sound stream to its encoder's limits and, for a
// lossless encoder fed by a deep source, to the source's depth; logs every change. Sets the
// stream's hand-over format (TAudioPathState::HandOver).
void FitSoundToEncoder(TCustomFFmpeg &e, TOutputStreamState &ost, const TInputStreamState &ist);

}  // namespace marvo
