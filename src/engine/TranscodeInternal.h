#pragma once

// Helpers that the transcode's files share with each other; not part of the engine's interface.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/CustomFFmpeg.h"

namespace marvo {

// Builds the per-run tables, maps, opens the codecs and writes the headers (the setup of a run).
void SetupTranscode(TCustomFFmpeg &engine, std::vector<TOutputFile> &outputFiles,
                    const std::vector<TStreamMap> &streamMaps, std::vector<TInputFile> &inputFiles);

// Gives every output the chapters of the input that "map_chapters" names, moved to the output's
// time line and cut to its length. ChapterCopy.cpp.
void CopyChapters(TCustomFFmpeg &engine, std::vector<TOutputFile> &outputFiles,
                  const std::vector<TInputFile> &inputFiles);

// Gives every output whose container keeps attached files (Matroska) those of the input that
// "map_attachments" names: the fonts that styled subtitles need, covers. AttachmentCopy.cpp.
void CopyAttachments(TCustomFFmpeg &engine, std::vector<TOutputFile> &outputFiles,
                     const std::vector<TInputFile> &inputFiles);
// Fails the run when a picture or sound stream of an output received nothing (the source's stream
// decoded to nothing). OutputWholeness.cpp.
void CheckEveryStreamCarriesData(TCustomFFmpeg &engine, const TTranscodeTables &tables);
// Why an output stream is much shorter than what was read of its source, empty when none is.
// OutputWholeness.cpp.
std::string ShortOutputWarning(const TCustomFFmpeg &engine, const TTranscodeTables &tables);

// The output time of a stream in seconds, as the main loop and the progress report measure it:
// encoded video by its frame clock, everything else by the end of the last packet muxed.
double OutputStreamSeconds(const TOutputStreamState &ost);

// Emits the picture that a synchronised picture stream holds back until the next one (the end of
// the stream is the next picture's time then). VideoPath.cpp.
void FlushHeldPicture(TCustomFFmpeg &engine, TOutputFile &file, TOutputStreamState &ost);

// Shifts the output time of every stream of a file whose container cannot tell the start-up delay
// of its sound encoders, so that the decoded sound lines up with its picture. Needs the encoders
// open. EncoderDelay.cpp.
void ShiftForEncoderDelays(TCustomFFmpeg &engine, TTranscodeTables &tables, std::vector<TOutputFile> &outputFiles);

// Where a stream's output ends in its own output time (the recording time and the stream's clock
// shift), in microseconds; INT64_MAX without a limit.
inline int64_t OutputEnd(const TOutputStreamState &ost, const TInputStreamState &ist) {
  return ist.RecordingEnd == INT64_MAX ? INT64_MAX : ist.RecordingEnd + ost.ClockShift;
}

// Keeps the encoder's report on a packet (quality, picture type, plane errors, key flag).
void RecordCodedFrame(TOutputStreamState &ost, const AVPacket *packet);

// Pushes the end of the stream through its bitstream filters so that filters holding packets back
// give them up before the trailer is written.
void FlushBitstreamFilters(TCustomFFmpeg &engine, TOutputFile &file, TOutputStreamState &ost);

// A bitstream filter failed: "%s failed for stream %d, codec %s" with the error text, raised with
// ExitOnError, else logged at level 0 (silent without a log handler).
void ReportBitstreamFilterFailure(TCustomFFmpeg &engine, const AVBSFContext *bsf, int streamIndex,
                                  const AVCodecContext *encoder, int result);

// Remembers where the latest packet of a stream ends, for the stream's output time.
void NoteMuxedPacket(TOutputStreamState &ost, const AVPacket *packet);

// An output's size: its file's size, else its write position (what avio_size and avio_tell say).
int64_t OutputFileSize(const AVFormatContext *muxer);
// The size and write position of an output as the run's thread may read them: while an encode
// stage writes the first output, what the stage published after its latest packet.
int64_t WrittenSize(const TCustomFFmpeg &engine, const TOutputFile &file);
int64_t WrittenPosition(const TCustomFFmpeg &engine, const TOutputFile &file);

// Microseconds <-> a stream's time base.
inline int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
  return av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
}
inline int64_t FromMicroseconds(int64_t value, AVRational timeBase) {
  return av_rescale_q(value, AV_TIME_BASE_Q, timeBase);
}

}  // namespace marvo
