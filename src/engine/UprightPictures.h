#pragma once

// Decoded pictures turned upright before crop, scale and pad. A stream with a display matrix (a
// phone's portrait video: landscape pictures and the turn a player gives them) converts as players
// show it, and the crop, the sizes and the fitting all refer to the displayed picture. The engine
// option "noautorotate" (as with the ffmpeg tool) takes the pictures as stored instead; the display
// matrix then goes on to the output, so that players still turn them. A copied stream keeps its
// matrix either way.

#include "medialib/PictureTurn.h"

namespace marvo {

// The turn of one input stream's pictures in a run.
struct TUprightPictures {
  TPictureTurn Turn;  // none: the pictures are taken as stored
  TPictureTurner Turner;

  // The size of the pictures the outputs get, for a decoder of the stored size.
  int Width(const AVCodecContext *decoder) const { return Turn.DisplayedWidth(decoder->width, decoder->height); }
  int Height(const AVCodecContext *decoder) const { return Turn.DisplayedHeight(decoder->width, decoder->height); }
  // The picture as the outputs take it: the picture itself when nothing is turned, else a picture
  // valid until the next call. Raises FFmpegException when no memory was left.
  AVFrame *Apply(AVFrame *picture);
};

// Copies the display matrix of an input stream (if it has one) to an output stream.
void CarryDisplayMatrix(const AVStream *input, AVStream *output);

}  // namespace marvo
