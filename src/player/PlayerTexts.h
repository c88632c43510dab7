/*
 * Message texts for the player, some of them complete and some printf patterns that the reader
 * fills through Format, file name first. The %s places in a pattern must match its callers'
 * arguments in number and order.
 */
#pragma once

// The player's own texts, each in one place.

namespace marvo::player {

inline constexpr const char *MsgLibavNotLoaded = "libav not loaded.";
inline constexpr const char *MsgLibsdlNotLoaded = "libsdl not loaded.";
inline constexpr const char *MsgCouldNotInitSdl = "Could not initialize SDL: ";
inline constexpr const char *MsgCreateThreadFailed = "SDL_CreateThread() failed.";
// Also reported when an abort arrives during the stream analysis, even if the analysis succeeded.
inline constexpr const char *MsgCouldNotFindCodecPars = "%s: could not find codec parameters";
// A subtitle stream alone is not enough: this ends the open when neither video nor audio opened.
inline constexpr const char *MsgNoStreamToPlay = "%s: could not open codecs, no stream to play.";
// Logged once the backward fallback seek has failed too; the queues are then not flushed.
inline constexpr const char *MsgErrorWhileSeeking = "%s: error while seeking";
// Logged once until the next seek, however often the read is retried, and not for a still image.
inline constexpr const char *MsgErrorOrEndOfFile = "%s: error or end of file";
inline constexpr const char *MsgCodecOpenFailed = "avcodec_open() failed.";
inline constexpr const char *MsgOpenAudioFailed = "SDL_OpenAudio() failed: ";
inline constexpr const char *MsgConversionContext = "Cannot initialize the conversion context.";
inline constexpr const char *MsgCannotConvertSamples = "Cannot convert %s sample format to %s sample format";
inline constexpr const char *MsgDamagedPicture = "%s: damaged picture data was skipped";
inline constexpr const char *MsgAudioConvertFailed = "av_audio_convert() failed";
inline constexpr const char *MsgDamagedCover = "%s: the cover picture is damaged; the sound plays without it";
// The second %s takes the kind in capitals: "jpeg_pipe" content in clip.mp4 gives "clip.mp4: a
// JPEG picture under another name".
inline constexpr const char *MsgPictureUnderOtherName = "%s: a %s picture under another name; shown as a still picture";
inline constexpr const char *MsgPlayingWithoutSound = "%s: no sound device could be opened (%s); playing without sound";
inline constexpr const char *MsgSubtitleFileNotText = "%s: not a text subtitle file; the video plays without it";

}  // namespace marvo::player
