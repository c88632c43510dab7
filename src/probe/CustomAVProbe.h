#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "medialib/AvPtr.h"
#include "probe/ProbeRecords.h"

namespace marvo {

// Raised by the probe when a media library it needs is not loaded, and by the operations that an
// attached (read-only) probe refuses.
class EAVProbeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Describes one media file: either a file it opened itself (LoadFile: the probe owns the format
// context) or a format context that another object opened (AttachContext: the probe only borrows
// it). Every query answers on an empty probe too, with -1 values, empty texts or false, and logs
// "file not loaded.\n". All calls come from the thread that owns the probe; there is no locking.
class TCustomAVProbe {
 public:
  TCustomAVProbe();
  virtual ~TCustomAVProbe();
  TCustomAVProbe(const TCustomAVProbe &) = delete;
  TCustomAVProbe &operator=(const TCustomAVProbe &) = delete;

  // Opens `fileName` (forcing the demuxer `formatName` when not empty) and analyses its streams.
  // False with LastError() on failure; the probe is then empty. Raises EAVProbeError when a
  // library is missing.
  bool LoadFile(const std::string &fileName, const std::string &formatName = std::string());

  // Asked again and again while LoadFile waits for the file (its open, its reads, the analysis of
  // its streams): true gives the load up, with LastError saying that the file did not answer. A
  // file on a stalled network folder or a pipe that trickles otherwise holds the caller for ever.
  // Called on the loading thread; unset, a load is never given up. A probe with one keeps its file
  // (TakeLoadedFile hands nothing over).
  using TGiveUp = std::function<bool()>;
  void SetGiveUp(TGiveUp giveUp) { FGiveUp = std::move(giveUp); }

  // Describes `context` without taking it over: the probe never closes, seeks or reads packets
  // from an attached context, so its owner may go on using it. The owner must call
  // AttachContext(nullptr) (or Close) before it closes the context. Closes whatever the probe held
  // before. Raises EAVProbeError when a library is missing.
  virtual void AttachContext(AVFormatContext *context);

  // Closes an owned context, forgets an attached one; counts go back to -1.
  virtual void Close();

  // Hands over the file that LoadFile opened, as LoadFile left it (streams analysed, nothing read
  // past that), so that the caller need not open and analyse it again; the probe is empty then.
  // Nothing, and the probe unchanged, when it holds no file of its own or has moved its read
  // position (seeked, decoded a picture) or forced its demuxer.
  TInputFormatPtr TakeLoadedFile();

  TFormatInfo GetFormatInfo() const;
  // Index -1 takes the first stream of the kind.
  TAudioStreamInfo GetAudioInfo(int streamIndex = -1) const;
  TVideoStreamInfo GetVideoInfo(int streamIndex = -1) const;
  // The multi-line description, each line ended by CR LF.
  std::string GetFileInfoText() const;
  std::string FileName() const;
  std::string FormatName() const;
  bool IsAudioStream(int streamIndex) const;
  bool IsVideoStream(int streamIndex) const;

  AVFormatContext *FormatContext() const { return FFormatContext; }
  bool OwnsContext() const { return FOwnsContext; }
  const std::string &LastError() const { return FLastError; }
  const std::string &ForcedFormat() const { return FForcedFormat; }
  int StreamCount() const { return FStreamCount; }
  int ProgramCount() const { return FProgramCount; }
  int AudioStreamCount() const { return FAudioStreamCount; }
  int VideoStreamCount() const { return FVideoStreamCount; }
  int SubtitleStreamCount() const { return FSubtitleStreamCount; }
  int FirstAudioStream() const { return FFirstAudioStream; }
  int FirstVideoStream() const { return FFirstVideoStream; }
  int FirstSubtitleStream() const { return FFirstSubtitleStream; }

 protected:
  // Raises EAVProbeError naming the first of avcodec, avformat, avutil, swscale not loaded.
  static void CheckLibraries();
  void SetLastError(const std::string &text) { FLastError = text; }
  // Called before the probe seeks or reads packets of its own file.
  void MarkReadPositionMoved() { FReadPositionMoved = true; }
  // The stream at `index`, or nullptr (with "stream index #%d is invalid.\n" logged) when the
  // index is out of range. Requires a context.
  AVStream *ValidStream(int index) const;
  // True when the container is a still picture that can be decoded only once and not seeked.
  bool IsStillImageFormat() const;

 private:
  void Recount();
  // The probe's part of Close, shared with the destructor (which cannot call the virtual Close).
  void CloseContext();
  std::string StreamLine(int index) const;
  int64_t ContainerFileSize() const;

  static int InterruptCallback(void *opaque);

  TGiveUp FGiveUp;
  bool FGivenUp = false;
  bool FLoading = false;
  TInputFormatPtr FOwnedContext;              // set only when the probe opened the file
  AVFormatContext *FFormatContext = nullptr;  // the owned or the borrowed context
  bool FOwnsContext = false;
  bool FReadPositionMoved = false;
  std::string FLastError;
  std::string FForcedFormat;
  int FStreamCount = -1;
  int FProgramCount = -1;
  int FAudioStreamCount = -1;
  int FVideoStreamCount = -1;
  int FSubtitleStreamCount = -1;
  int FFirstAudioStream = -1;
  int FFirstVideoStream = -1;
  int FFirstSubtitleStream = -1;
};

}  // namespace marvo
