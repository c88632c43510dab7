/*
 * Sends the probe's messages to libavutil's log and holds the texts and levels they use. A caller
 * picks a level and a text, fills in any placeholders itself, then passes the finished string to
 * Log, which prints it unchanged.
 */
#include "probe/ProbeLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace marvo::probe {

// The header's extern declarations give these constants external linkage; without that include, a
// const at namespace level would stay local to this file and its other users would not link.
const int LogError = AV_LOG_ERROR;
const int LogInfo = AV_LOG_INFO;
const int LogDetail = AV_LOG_VERBOSE;

void Log(int level, const std::string &message) {
  // Passed as an argument, never as the format: file names may contain '%'.
  av_log(nullptr, level, "%s", message.c_str());
}

const char *const MsgFileNotLoaded = "file not loaded.\n";
const char *const MsgNoAudioStream = "no audio stream.\n";
const char *const MsgNoVideoStream = "no video stream.\n";
const char *const MsgStreamIndexInvalid = "stream index #%d is invalid.\n";
const char *const MsgNotAudioStream = "stream #%d is not audio stream.\n";
const char *const MsgNotVideoStream = "stream #%d is not video stream.\n";
const char *const MsgSeekReadOnly = "file cannot be seeked, handle is readonly.";
const char *const MsgReadReadOnly = "frame cannot be read, handle is readonly.";
const char *const MsgImageNoSeek = "\"image2\" format cannot to be seeked.\n";
const char *const MsgCouldNotSeek = "could not seek to position %0.3f\n";
const char *const MsgStreamEof = "stream eof reached.\n";
// Takes two integers in this order: the codec id, then the stream index.
const char *const MsgUnsupportedCodec = "Unsupported codec (id=%d) for input file stream #%d\n";
const char *const MsgCannotOpenCodec = "Error while opening codec for input file stream #%d\n";
const char *const MsgNoRgbConversion = "Cannot initialize the toRGB conversion context\n";
const char *const MsgUnknownInputFormat = "Unknown input format: %s";
const char *const MsgCouldNotFindCodecPars = "%s: could not find codec parameters";
const char *const MsgOpenGivenUp = "%s: the file did not answer; its open was given up";

}  // namespace marvo::probe
