// Sound encoders start late: the decoded sound begins with the encoder's start-up delay (priming and
// filter bank), and the encoder stamps its packets that much earlier (negative at the start) to say
// so. MP4 keeps the delay in an edit list, Matroska and MPEG streams keep a time stamp for every
// stream and the muxer moves all of them together: picture and sound stay together.
//
// AVI keeps no time for its sound, which plays from the file's first instant, and counts its
// pictures from there; a picture stream with B-frames, whose first packets are due before its first
// picture, has the whole file moved later by the muxer. So in such a file the sound is placed
// here: its start is moved by the encoder's delay (the first samples of the input are left out) and
// by the pictures' delay (silence before it), so that the decoded sound lines up with its picture;
// the pictures of a stream with B-frames go to the output frames that many frames later, so that
// nothing is due before the start. The pictures stay on the same whole frames as in other
// containers.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Format.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

// Containers whose sound starts at the file's first instant whatever the packets' time stamps say.
constexpr const char *KeepsNoSoundStart[] = {"avi"};

bool KeepsNoSoundStartTime(const AVOutputFormat *format) {
  if (!format || !format->name) return false;
  for (const char *name : KeepsNoSoundStart)
    if (std::strcmp(format->name, name) == 0) return true;
  return false;
}

bool Encodes(const TOutputStreamState &ost, AVMediaType type) {
  return ost.EncodingNeeded && !ost.Output->SilentTrack && ost.Encoder && ost.Encoder->codec_type == type;
}

// How long the first picture's packet comes after the first packet is due, in microseconds: the
// encoder's reordering delay in whole frames.
int64_t PictureDelay(const AVCodecContext *enc) {
  if (enc->has_b_frames <= 0 || enc->time_base.num <= 0 || enc->time_base.den <= 0) return 0;
  return av_rescale_q(enc->has_b_frames, enc->time_base, AV_TIME_BASE_Q);
}

}  // namespace

void ShiftForEncoderDelays(TCustomFFmpeg &e, TTranscodeTables &t, std::vector<TOutputFile> &outputFiles) {
  for (size_t i = 0; i < outputFiles.size(); ++i) {
    if (!KeepsNoSoundStartTime(outputFiles[i].Context->oformat)) continue;
    const int fileIndex = static_cast<int>(i);
    bool sound = false;
    int64_t shift = 0;
    for (const TOutputStreamState &ost : t.OutputStreams) {
      if (ost.FileIndex != fileIndex) continue;
      sound = sound || (Encodes(ost, AVMEDIA_TYPE_AUDIO) && ost.Encoder->sample_rate > 0);
      if (Encodes(ost, AVMEDIA_TYPE_VIDEO)) shift = std::max(shift, PictureDelay(ost.Encoder));
    }
    if (!sound) continue;
    for (TOutputStreamState &ost : t.OutputStreams) {
      if (ost.FileIndex != fileIndex) continue;
      ost.ClockShift = shift;
      if (!Encodes(ost, AVMEDIA_TYPE_AUDIO) || ost.Encoder->sample_rate <= 0) continue;
      const AVCodecContext *enc = ost.Encoder;
      const int64_t padding = std::max(0, enc->initial_padding);
      // The first sound packet is stamped 0 (the encoder takes its delay off the frame's time), so
      // the muxer moves nothing.
      ost.SyncPosition = padding;
      ost.AudioPath.StartAdjustment = padding - av_rescale(shift, enc->sample_rate, 1000000);
      if (e.Verbose > 0 && ost.AudioPath.StartAdjustment != 0)
        e.Log(1, Format("%s: the sound is moved %.3f s %s to stay with its picture (the encoder's delay, which the "
                        "container cannot tell)",
                        outputFiles[i].FileName.c_str(),
                        std::fabs(static_cast<double>(ost.AudioPath.StartAdjustment)) / enc->sample_rate,
                        ost.AudioPath.StartAdjustment > 0 ? "earlier" : "later"));
    }
  }
}

}  // namespace marvo
