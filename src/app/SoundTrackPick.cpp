/*
 * Chooses which of a source's sound tracks go into an output and decides whether one can be copied
 * without an encode. PickSoundTracks applies a number first, then languages, then the rule for no
 * choice, and falls back to DefaultSoundTrack with a notice when nothing fits. PassesThrough is a
 * separate question about one track, answered from the profile's kind, the mixdown and the muxer.
 * The results are pointers to the caller's streams, which must outlive them.
 */
#include "app/SoundTrackPick.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "app/StreamPlan.h"
#include "common/Format.h"

namespace marvo {

namespace {

// The language and its comma are left out when the track has none: index 2 with codec "ac3" and
// language "eng" reads "sound track #2 (ac3, eng)".
std::string TrackWords(const TSourceStream &track) {
  return Format("sound track #%d (%s%s%s)", track.Index, track.Codec.c_str(), track.Language.empty() ? "" : ", ",
                track.Language.c_str());
}

std::string ListText(const std::vector<std::string> &languages) {
  std::string text;
  for (const std::string &language : languages) text += (text.empty() ? "" : ", ") + language;
  return text;
}

// The codecs each sort of player decodes as they come. The first releases' profiles are for phones,
// portable players and consoles, which decode AAC; music players also take FLAC and Opus; computers
// and television sets decode the film formats too.
bool DecodedBy(TProfileKind kind, int codecId) {
  switch (kind) {
    case TProfileKind::Device:
      return codecId == AV_CODEC_ID_AAC;
    case TProfileKind::Audio:
      return codecId == AV_CODEC_ID_AAC || codecId == AV_CODEC_ID_FLAC || codecId == AV_CODEC_ID_OPUS;
    case TProfileKind::Quality:
    // Both kinds leave the switch for the film list below, as would a kind without a case of its
    // own.
    case TProfileKind::Remux:
      break;
  }
  static const int film[] = {AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS,
                             AV_CODEC_ID_AAC, AV_CODEC_ID_OPUS, AV_CODEC_ID_FLAC};
  return std::find(std::begin(film), std::end(film), codecId) != std::end(film);
}

bool Mp4Family(const AVOutputFormat *format) {
  const std::string name = format->name;
  return name == "mp4" || name == "ipod" || name == "mov" || name == "3gp" || name == "3g2" || name == "psp";
}

}  // namespace

const TSourceStream *DefaultSoundTrack(const std::vector<const TSourceStream *> &sound) {
  for (const TSourceStream *track : sound)
    if (track->Default) return track;
  return sound.empty() ? nullptr : sound.front();
}

std::vector<const TSourceStream *> PickSoundTracks(const std::vector<const TSourceStream *> &sound,
                                                   const TSoundTrackChoice &choice, bool single,
                                                   std::vector<std::string> &notices) {
  std::vector<const TSourceStream *> picked;
  if (sound.empty()) return picked;
  const auto add = [&](const TSourceStream *track) {
    // Tracks are compared by address, so a track that several entries match is kept once, at its
    // first place: "eng,all" puts the English tracks first and the rest after them.
    if (std::find(picked.begin(), picked.end(), track) == picked.end()) picked.push_back(track);
  };
  // Not null from here on, because an empty `sound` has already returned.
  const TSourceStream *fallback = DefaultSoundTrack(sound);
  if (choice.Track > 0) {
    if (choice.Track <= static_cast<int>(sound.size())) {
      // The choice counts from 1 and the vector from 0, so track 2 is sound[1].
      add(sound[static_cast<size_t>(choice.Track - 1)]);
    } else {
      add(fallback);
      notices.push_back(Format("the source has no sound track %d (it has %d): its default %s is kept", choice.Track,
                               static_cast<int>(sound.size()), TrackWords(*fallback).c_str()));
    }
  } else if (!choice.Languages.empty()) {
    // For "fra,eng" and the tracks eng, fra, fra (default), the result is the default fra, the
    // other fra, then eng.
    for (const std::string &language : choice.Languages) {
      if (language == "all") {
        for (const TSourceStream *track : sound) add(track);
      } else if (language == "any") {
        add(fallback);
      } else {
        // Within a language the track the source marks as its default comes first.
        for (const bool flagged : {true, false})
          for (const TSourceStream *track : sound)
            if (track->Default == flagged && SameLanguage(track->Language, language)) add(track);
      }
    }
    // The notice comes just when no listed language matched; if one of several did, the missing
    // ones pass without a word.
    if (picked.empty()) {
      add(fallback);
      notices.push_back(Format("no sound track is in %s: the default %s is kept", ListText(choice.Languages).c_str(),
                               TrackWords(*fallback).c_str()));
    }
  } else {
    picked = sound;
  }
  // Each branch above leaves at least one track, so this can just shorten the list; on an empty
  // one it would add a null pointer.
  if (single) picked.resize(1);
  return picked;
}

bool PassesThrough(const AVOutputFormat *format, TProfileKind kind, const TSourceStream &track, TMixdown mixdown) {
  if (!format || !DecodedBy(kind, track.CodecId)) return false;
  const int channels = MixdownChannels(mixdown);
  // A 6-channel track fails for stereo, while a 2-channel track passes for 5.1 since nothing has
  // to be mixed down. With the profile's own mixdown the count is 0 and the test is skipped.
  if (channels > 0 && track.Channels > channels) return false;
  // FLAC in the MP4 family is experimental in the library: its muxer refuses it.
  if (track.CodecId == AV_CODEC_ID_FLAC && Mp4Family(format)) return false;
  // The library answers 1 for a codec the format can store, 0 for one it cannot and a negative
  // value when it does not know, so comparing with 1 also turns down the unknown case.
  return avformat_query_codec(format, static_cast<AVCodecID>(track.CodecId), FF_COMPLIANCE_NORMAL) == 1;
}

}  // namespace marvo
