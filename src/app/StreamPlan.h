#pragma once

// Which streams of a source today's profiles carry into the output, and how: every sound track
// with its language and name, the subtitles the container holds (text subtitles converted to the
// container's own text format), chapters and global tags. The device profiles keep their single
// picture and sound track and never come here.

#include <string>
#include <vector>

#include "app/ProfileKind.h"
#include "app/SoundTrackChoice.h"
#include "common/Convert.h"
#include "engine/TaskOptions.h"

namespace marvo {

class TAVProbe;

// A stream of the source that the profile must copy unchanged and its container cannot hold. The
// message names the stream and what to choose instead.
class EStreamRefused : public EConvertError {
 public:
  using EConvertError::EConvertError;
};

struct TSourceStream {
  enum class TType { Video, Audio, Subtitle, Other };
  int Index = -1;  // in the source file
  TType Type = TType::Other;
  int CodecId = 0;  // AVCodecID
  std::string Codec;
  bool Cover = false;         // an attached picture (a song's or film's cover)
  bool TextSubtitle = false;  // a subtitle of text rather than pictures
  bool Attachment = false;    // an attached file (a font that styled subtitles need, a cover)
  int Channels = 0;
  int SampleRate = 0;
  // A picture's colour description (AVColorPrimaries, ...; 2 unspecified) and whether its samples
  // have more than 8 bits.
  int ColorPrimaries = 2;
  int ColorTransfer = 2;
  int ColorSpace = 2;
  int ColorRange = 0;
  bool DeepPicture = false;
  double FrameRate = 0;  // a picture's average rate, per second; 0 unknown
  // An HDR picture's mastering display and light levels as x265 parameters; empty when unknown.
  std::string Hdr10Params = {};
  int FieldOrder = 0;         // AVFieldOrder: 0 unknown, 1 progressive, else interlaced
  std::string Language = {};  // the stream's "language" tag as stored; empty when untagged
  bool Default = false;       // flagged as the track players start with
};

// The first picture of the source that is not a cover; nullptr without one.
const TSourceStream *MainPicture(const std::vector<TSourceStream> &streams);

std::vector<TSourceStream> SourceStreamsOf(const TAVProbe &probe);

// Completes the records made for a profile of `kind` with the output's streams. Reads the codecs
// and audio settings the profile put into `out` already, and `out.FileName`/`out.FileFormat` for
// the container. Adds what it leaves out to `notices`, in the user's words. Throws EConvertError
// when a stream the profile must copy unchanged cannot go into the container at all, naming the
// stream and what to choose instead; nothing is written then. `chapters`: the source's chapter count.
// `sound`: which sound tracks the user keeps and how (for the device profiles too, which otherwise
// keep the engine's own choice of one picture and one sound track).
void PlanStreams(TProfileKind kind, const std::vector<TSourceStream> &streams, TOutputOptions &out, TInputOptions &in,
                 std::vector<std::string> &notices, int chapters = 0, const TSoundTrackChoice &sound = {});

}  // namespace marvo
