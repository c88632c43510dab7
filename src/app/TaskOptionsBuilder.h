#pragma once

#include <string>
#include <vector>

#include "app/SoundTrackChoice.h"
#include "app/SourceFileRecord.h"
#include "engine/TaskOptions.h"

namespace marvo {

class TAVProbe;
class TGlobalObject;
struct TSourceStream;
class TIniDocument;

// What the builder needs to know of the source's first video stream. Width and height are -1 when
// the source has no picture; BitRate is -1 when unknown.
struct TSourcePicture {
  int Width = -1;
  int Height = -1;
  int BitRate = -1;  // bit/s
  // Width / height as the picture is shown (a DVD's 720x576 as 16:9); 0 when its pixels' shape is
  // unknown, and they count as square.
  double DisplayAspect = 0;
  int PixelFormat = -1;  // AVPixelFormat; -1 unknown
  int Chapters = 0;      // of the source file
};
TSourcePicture SourcePictureOf(const TAVProbe &probe);

// Turns the user's choices for a profile (its [formatInfoN] section of the user settings file), the
// profile's container (the profile file) and a source's edits into the fields of the two records
// of a conversion task. Both files are read by path on every call; nothing is cached.
//
// Before it, the caller has filled In (FileName, FileFormat, StartTime) and Out (FileName,
// RecordingTime and, when the row has any crop, all four crop fields); the builder adds to them.
// A value that must be a number and is not raises EConvertError; missing keys take defaults.
class TTaskOptionsBuilder {
 public:
  TTaskOptionsBuilder(std::string settingsFile, std::string profileFile);
  explicit TTaskOptionsBuilder(const TGlobalObject &global);

  void BuildTaskOptions(const TlvFilesRecord &row, int profileIndex, TOutputOptions &out, TInputOptions &in,
                        const TAVProbe &probe) const;
  void BuildTaskOptions(const TlvFilesRecord &row, int profileIndex, TOutputOptions &out, TInputOptions &in,
                        const TSourcePicture &source) const;

  // What the last build left out of the source (a subtitle the container cannot hold, ...), in the
  // user's words.
  const std::vector<std::string> &Notices() const { return FNotices; }

  // Sound track choices given for this run only (a command line's), over the stored ones.
  void SetSoundOverride(const TSoundTrackOverride &sound) { FSoundOverride = sound; }

 private:
  void Build(const TlvFilesRecord &row, int profileIndex, TOutputOptions &out, TInputOptions &in,
             const TSourcePicture &source, const std::vector<TSourceStream> &streams) const;

  std::string FSettingsFile;
  std::string FProfileFile;
  mutable std::vector<std::string> FNotices;
  TSoundTrackOverride FSoundOverride;
};

// The H.264 tuning keys of a profile section as engine option lines for the encoder (see the .cpp
// for the mapping). Empty when no tuning applies. Throws EConvertError for a value that is not an
// integer.
std::string H264TuningLines(const std::string &bitExact, const std::string &level, const std::string &qscale,
                            const std::string &bufferSize, const std::string &maxBitrate, const std::string &coder);

// Whether the output's muxer (the forced format, else the one the file name implies) is AVI, the
// one container whose players expect the "DIVX" tag for MPEG-4 video.
bool ContainerTakesDivxTag(const std::string &fileFormat, const std::string &fileName);

// The audio settings of the user's choice in `section`: codec, channels, sample rate, bit rate
// (unless `bitRate` is false: the rate box then holds a quality) and volume.
void ApplyProfileAudio(const TIniDocument &settings, const std::string &section, TOutputOptions &out, bool bitRate);

// The letterbox fitting of a source of sw x sh (crop already normalised in `out`) into W x H.
void FitLetterbox(TOutputOptions &out, int sw, int sh, int W, int H);

}  // namespace marvo
