#pragma once

// What sort of output a profile makes, as its profile-file section says. The device profiles of the
// first releases carry none of these keys and keep their own rules (one picture, one sound track,
// fixed bit rates).

#include <string>
#include <vector>

#include "app/ProfileLists.h"

namespace marvo {

class TIniDocument;

enum class TProfileKind {
  Device,   // no Kind key: the first releases' profiles
  Quality,  // "quality": the picture re-encoded at a constant quality, every track kept
  Audio,    // "audio": the sound only, with its tags and cover picture
  Remux,    // "remux": every stream copied into another container
};

TProfileKind ProfileKindOf(const TIniDocument &profileFile, int profile);

// A profile whose rate list holds an encoder's quality values rather than bit rates.
struct TRateControl {
  bool Quality = false;
  // The box that holds them: the video bit rate box, or the audio one for a profile without picture.
  TProfileList List = TProfileList::VideoBitRate;
  // The encoder's scale: Best gives the best picture and the largest file, Worst the smallest file.
  int Best = 0;
  int Worst = 0;
};
TRateControl RateControlOf(const TIniDocument &profileFile, int profile);

// The profile's extra engine option lines for its encoders and muxer ("Options", cut at ";").
// Throws EConvertError naming the line when one of them is not an option a file may carry.
std::string ProfileOptionLines(const TIniDocument &profileFile, int profile);

}  // namespace marvo
