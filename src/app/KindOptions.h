#pragma once

// The task options of the quality-based video profiles, the audio profiles and the profiles that
// change the container only (see ProfileKind.h). The device profiles keep the builder's own rules.

#include <string>
#include <utility>

#include "app/ProfileKind.h"
#include "app/StreamPlan.h"
#include "app/TaskOptionsBuilder.h"

namespace marvo {

class TIniDocument;

// The frame of a picture shown at sw x sh within a cap of capW x capH: the cap is turned to the
// picture's orientation (a 1080p cap holds a portrait phone clip at 1080x1920), the shape is kept,
// the picture is never enlarged, and both sizes are even.
std::pair<int, int> CappedFrame(int sw, int sh, int capW, int capH);

// Fills the records for a profile of `kind` (not TProfileKind::Device) from the user's choice in
// `settings` and the profile's own keys in `profiles`. Throws EConvertError for a stored value that
// is not one the profile can use.
// `streams` lists the source's streams (empty when unknown); what is left out of them is added to
// `notices`.
void BuildKindOptions(TProfileKind kind, const TIniDocument &settings, const TIniDocument &profiles, int profile,
                      const TSourcePicture &source, const std::vector<TSourceStream> &streams, TOutputOptions &out,
                      TInputOptions &in, std::vector<std::string> &notices, const TSoundTrackChoice &sound = {});

}  // namespace marvo
