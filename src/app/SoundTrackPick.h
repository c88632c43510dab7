#pragma once

// The sound tracks of a source that an output keeps by the user's choice of languages or number,
// and whether each may be copied as it is into the output.

#include <string>
#include <vector>

#include "app/ProfileKind.h"
#include "app/SoundTrackChoice.h"

struct AVOutputFormat;

namespace marvo {

struct TSourceStream;

// The source's default sound track: the first flagged default, else the first; nullptr without sound.
const TSourceStream *DefaultSoundTrack(const std::vector<const TSourceStream *> &sound);

// The tracks of `sound` (the source's sound tracks in file order) that `choice` keeps, in the order
// the output carries them: a track number picks that track; languages pick, in the order listed,
// each language's tracks with the source's default first ("any": the default track, "all": every
// track). `single` keeps only the first. A source without a match keeps its default track, and a
// notice says so. Without a choice, every track (or the first when `single`).
std::vector<const TSourceStream *> PickSoundTracks(const std::vector<const TSourceStream *> &sound,
                                                   const TSoundTrackChoice &choice, bool single,
                                                   std::vector<std::string> &notices);

// Whether a sound track may go into the output unchanged: its codec is one people keep as it is
// (AC-3, E-AC-3, DTS, AAC, Opus, FLAC), the muxer stores it, and the players a profile of `kind`
// is made for decode it. A mixdown to fewer channels than the track has needs an encode.
bool PassesThrough(const AVOutputFormat *format, TProfileKind kind, const TSourceStream &track, TMixdown mixdown);

}  // namespace marvo
