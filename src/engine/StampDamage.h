#pragma once

// Time stamps that a damaged file carries: a few flipped bits in a packet header can put a picture
// hours after the rest of its file. Taken at their word they make hours of repeated pictures or
// silence; taken as damage, the stream's time goes on from its last good stamp instead.

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace marvo {

// The stamps a file can hold, in microseconds: from a little before its start to a little after
// its end, as far as its container knows its length. A length only estimated from the bit rate
// can be far off either way and bounds nothing. A stamp taken for damage loses little when it was
// right after all: its unit follows its predecessor, as it nearly did anyway.
struct TStampWindow {
  bool Known = false;
  int64_t FirstUs = 0;
  int64_t LastUs = 0;
};
TStampWindow StampWindowOf(const AVFormatContext *file);

// Clears (to AV_NOPTS_VALUE) the stamps of a packet that cannot be right: a dts or pts outside the
// file's window, or a pts further from its own dts than `slackSeconds` (pictures are reordered by
// a fraction of a second, never by that much); and (to 0) a duration longer than the window. Works on the packet as
// read, before any offset. Answers whether anything was cleared.
bool ClearDamagedStamps(AVPacket *packet, AVRational timeBase, const TStampWindow &window, double slackSeconds);

// For a file whose length is not known: clears the stamps of a packet that lie more than
// `slackSeconds` ahead of where its stream's time has come (`nextUs`, on the same time line as the
// packet's stamps), and a duration longer than `slackSeconds`. Answers whether anything was cleared.
bool ClearStampsFarAhead(AVPacket *packet, AVRational timeBase, int64_t nextUs, double slackSeconds);

}  // namespace marvo
