#pragma once

#include <string>

namespace marvo::probe {

// The probe reports through the libraries' log function with no context object, so that the
// conversion component's log callback carries the messages on like the libraries' own. The
// system's levels 0 (error), 1 (information) and 2 (detail) map onto the libraries' scale.
extern const int LogError;   // AV_LOG_ERROR
extern const int LogInfo;    // AV_LOG_INFO
extern const int LogDetail;  // AV_LOG_VERBOSE

void Log(int level, const std::string &message);

// The probe's own texts, each kept in this one place.
extern const char *const MsgFileNotLoaded;          // "file not loaded.\n"
extern const char *const MsgNoAudioStream;          // "no audio stream.\n"
extern const char *const MsgNoVideoStream;          // "no video stream.\n"
extern const char *const MsgStreamIndexInvalid;     // "stream index #%d is invalid.\n"
extern const char *const MsgNotAudioStream;         // "stream #%d is not audio stream.\n"
extern const char *const MsgNotVideoStream;         // "stream #%d is not video stream.\n"
extern const char *const MsgSeekReadOnly;           // "file cannot be seeked, handle is readonly."
extern const char *const MsgReadReadOnly;           // "frame cannot be read, handle is readonly."
extern const char *const MsgImageNoSeek;            // "\"image2\" format cannot to be seeked.\n"
extern const char *const MsgCouldNotSeek;           // "could not seek to position %0.3f\n"
extern const char *const MsgStreamEof;              // "stream eof reached.\n"
extern const char *const MsgUnsupportedCodec;       // "Unsupported codec (id=%d) for input file stream #%d\n"
extern const char *const MsgCannotOpenCodec;        // "Error while opening codec for input file stream #%d\n"
extern const char *const MsgNoRgbConversion;        // "Cannot initialize the toRGB conversion context\n"
extern const char *const MsgUnknownInputFormat;     // "Unknown input format: %s"
extern const char *const MsgCouldNotFindCodecPars;  // "%s: could not find codec parameters"
extern const char *const MsgOpenGivenUp;            // "%s: could not find codec parameters"

}  // namespace marvo::probe
