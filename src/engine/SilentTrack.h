#pragma once

// A silent sound track for a source without sound, where the output's format cannot do without one
// (a device's format that plays only files with picture and sound). The track follows the picture
// of its output file: silence up to where the pictures have got, and at the end to their last one.

#include "engine/CustomFFmpeg.h"

namespace marvo {

// Whether files of the format must carry a sound track beside their picture.
bool FormatNeedsSoundTrack(const AVOutputFormat *format);

// Encodes silence on the silent track `ost` up to the end of the pictures encoded so far into its
// file: whole encoder frames, and at the `last` call the rest.
void FeedSilence(TCustomFFmpeg &engine, TOutputStreamState &ost, bool last);

}  // namespace marvo
