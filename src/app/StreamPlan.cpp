#include "app/StreamPlan.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "app/Hdr10Metadata.h"
#include "app/SoundTrackPick.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "probe/AVProbe.h"

namespace marvo {

namespace {

using TType = TSourceStream::TType;

const char *TypeWords(TType type) {
  switch (type) {
    case TType::Video:
      return "picture";
    case TType::Audio:
      return "sound track";
    case TType::Subtitle:
      return "subtitle track";
    case TType::Other:
      break;
  }
  return "stream";
}

std::string StreamName(const TSourceStream &stream) {
  return Format("%s #%d (%s)", TypeWords(stream.Type), stream.Index, stream.Codec.c_str());
}

bool Mp4Family(const AVOutputFormat *format) {
  const std::string name = format->name;
  return name == "mp4" || name == "ipod" || name == "mov" || name == "3gp" || name == "3g2" || name == "psp";
}

// Whether the muxer stores the codec as it is. A muxer that cannot tell counts as willing. FLAC in
// the MP4 family is experimental in the library: its muxer refuses it, and players do not read it.
bool Holds(const AVOutputFormat *format, int codecId) {
  if (codecId == AV_CODEC_ID_FLAC && Mp4Family(format)) return false;
  return avformat_query_codec(format, static_cast<AVCodecID>(codecId), FF_COMPLIANCE_NORMAL) != 0;
}

// The text subtitle format the container is made for; nullptr when it holds none.
const char *TextSubtitleEncoder(const AVOutputFormat *format) {
  const std::string name = format->name;
  if (name == "webm") return "webvtt";
  if (name == "matroska") return "srt";
  if (Holds(format, AV_CODEC_ID_MOV_TEXT)) return "mov_text";
  return nullptr;
}

// What the options given after the profile ask of the tracks it lays out: the engine applies them
// to the output's first picture and sound track; the further tracks are the plan's.
struct TUserChoices {
  bool NoPicture = false;
  bool NoSound = false;
  bool NoSubtitles = false;
  // A codec other than "copy": what a profile would copy is converted instead.
  bool EncodesPicture = false;
  bool EncodesSound = false;
  bool CopiesSound = false;  // "acodec=copy"
  bool ShapesSound = false;  // a channel count, rate, bit rate, quality or sample format
  std::string SoundLines;    // the settings of a sound track, each ending with a line break
};

// The engine options that shape one sound track when it is made.
bool ShapesSoundTrack(const std::string &name) {
  static const char *const names[] = {"acodec", "ab", "ac", "ar", "aq", "atag", "absf", "alang", "sample_fmt"};
  for (const char *shaping : names)
    if (name == shaping) return true;
  return false;
}

TUserChoices UserChoicesOf(const std::string &lateOptions) {
  TUserChoices choices;
  for (const TExtOptionLine &line : SplitExtOptions(lateOptions)) {
    // The engine's flags: "0" is off, any other value on; the last one given counts.
    const bool on = line.Value != "0";
    if (line.Name == "vn") choices.NoPicture = on;
    if (line.Name == "an") choices.NoSound = on;
    if (line.Name == "sn") choices.NoSubtitles = on;
    if (line.Name == "vcodec" && !line.Value.empty()) choices.EncodesPicture = line.Value != "copy";
    if (line.Name == "acodec" && !line.Value.empty()) {
      choices.EncodesSound = line.Value != "copy";
      choices.CopiesSound = !choices.EncodesSound;
    }
    for (const char *shaping : {"ab", "ac", "ar", "aq", "sample_fmt"})
      if (line.Name == shaping) choices.ShapesSound = true;
    if (ShapesSoundTrack(line.Name)) choices.SoundLines += line.Name + "=" + line.Value + "\n";
  }
  return choices;
}

// Attached files are streams without packets that only Matroska stores (WebM leaves them out).
bool KeepsAttachments(const AVOutputFormat *format) {
  return std::string(format->name) == "matroska";
}

bool HoldsCovers(const AVOutputFormat *format) {
  const std::string name = format->name;
  return name == "mp3" || name == "flac" || name == "ipod" || name == "mp4" || name == "mov";
}

// The first sound track copied: the profile's shaping of it would only mislabel the copy.
void KeepSoundAsItIs(TOutputOptions &out) {
  out.AudioCodec = "copy";
  out.AudioChannels = -1;
  out.AudioSampleRate = -1;
  out.AudioBitrate = -1;
  out.AudioVolume = -1;
}

class TPlanner {
 public:
  TPlanner(TProfileKind kind, const std::vector<TSourceStream> &streams, TOutputOptions &out, TInputOptions &in,
           std::vector<std::string> &notices, int chapters, const TSoundTrackChoice &choice)
      : FKind(kind),
        FStreams(streams),
        FOut(out),
        FIn(in),
        FNotices(notices),
        FUser(UserChoicesOf(out.LateOptions)),
        FChapters(chapters),
        FChoice(choice) {
    FFormat = av_guess_format(out.FileFormat.empty() ? nullptr : out.FileFormat.c_str(), out.FileName.c_str(), nullptr);
  }

  void Run() {
    if (!FFormat) return;  // the engine names the missing container in its own words
    const TSourceStream *picture = nullptr;
    const TSourceStream *cover = nullptr;
    std::vector<const TSourceStream *> sound, subtitles, others;
    for (const TSourceStream &stream : FStreams) {
      if (stream.Type == TType::Video && stream.Cover) {
        if (!cover) cover = &stream;
      } else if (stream.Type == TType::Video) {
        if (!picture)
          picture = &stream;
        else
          others.push_back(&stream);
      } else if (stream.Type == TType::Audio) {
        sound.push_back(&stream);
      } else if (stream.Type == TType::Subtitle) {
        subtitles.push_back(&stream);
      } else {
        others.push_back(&stream);
      }
    }
    const bool audioOnly = FKind == TProfileKind::Audio;
    const bool remux = FKind == TProfileKind::Remux;
    const bool copyPicture = remux && !FUser.EncodesPicture;
    const bool copySound = remux && !FUser.EncodesSound;
    // The engine keeps a copy once asked for it, whatever codec is named after.
    if (remux && !copyPicture) FOut.VideoCodec.clear();
    if (remux && !copySound) FOut.AudioCodec.clear();

    // The film's picture; a sound file keeps its cover instead, when the container has room for one
    // (also when a film profile converts a song: every track is kept).
    const TSourceStream *shown = audioOnly || FUser.NoPicture ? nullptr : picture;
    const TSourceStream *keptCover = !shown && !FUser.NoPicture && cover && HoldsCovers(FFormat) ? cover : nullptr;
    if (cover && !keptCover && !FUser.NoPicture)
      Notice(Format("the cover picture (%s) is left out: %s files do not carry it here", cover->Codec.c_str(),
                    FFormat->name));
    if (shown && copyPicture) {
      Require(*shown);
      // AVI stores no presentation times, and MPEG-4 Part 2 in AVI often packs a B-frame into the
      // packet of the picture before it: a copy into a container that keeps times needs both.
      FIn.ExtOptions += std::string(FIn.ExtOptions.empty() ? "" : "\n") + "fflags=+genpts";
      if (shown->CodecId == AV_CODEC_ID_MPEG4)
        FOut.LateOptions += std::string(FOut.LateOptions.empty() ? "" : "\n") + "vbsf=mpeg4_unpack_bframes";
    }
    if (!shown) FOut.DisableVideo = true;
    if (shown) Map(*shown);

    // The sound: a sound file keeps one track (its containers hold one), a film every track the
    // user's choice of languages or number keeps.
    if (!sound.empty() && !FUser.NoSound) {
      const std::vector<const TSourceStream *> kept = PickSoundTracks(sound, FChoice, audioOnly, FNotices);
      const TSourceStream &first = *kept.front();
      if ((copySound || FUser.CopiesSound) && FUser.ShapesSound)
        Notice(
            "the sound is copied as it is: the sound settings given after the profile do not change it (name an "
            "encoder with acodec to convert it)");
      if (copySound) Require(first);
      if (copySound && FChoice.Mixdown != TMixdown::Profile)
        Notice("the sound is copied as it is: a profile that changes the container only does not mix it down");
      FProfileCodec = FOut.AudioCodec;
      FProfileBitrate = FOut.AudioBitrate;
      const int mixdown = MixdownChannels(FChoice.Mixdown);
      FChosenChannels = mixdown > 0 ? mixdown : FOut.AudioChannels;
      FChosenRate = FOut.AudioSampleRate;
      if (!copySound && !audioOnly && kept.size() > 1) {
        // Each track is described by its own source; the engine's "as source" would take another's.
        if (FOut.AudioChannels <= 0) FOut.AudioChannels = first.Channels;
        if (FOut.AudioSampleRate <= 0) FOut.AudioSampleRate = first.SampleRate;
      }
      if (!copySound && CopiesAsItIs(first)) {
        KeepSoundAsItIs(FOut);
      } else if (!copySound) {
        if (mixdown > 0) FOut.AudioChannels = ChannelsOf(first);
        FOut.LateOptions += MatrixLine(first, FOut.LateOptions.empty() ? "" : "\n");
      }
      Map(first);
      for (size_t i = 1; i < kept.size(); ++i) AddSound(*kept[i], copySound);
    }

    // Added after the sound: the engine counts no cover among a source's pictures.
    if (keptCover) {
      FAdded += "vcodec=copy\nnewvideo\n";
      Map(*keptCover);
    }

    FOut.DisableSubtitle = true;
    bool keepsAttachments = false;
    if (!audioOnly) {
      if (!FUser.NoSubtitles)
        for (const TSourceStream *subtitle : subtitles) AddSubtitle(*subtitle);
      for (const TSourceStream *other : others) {
        if (other->Type == TType::Video && FUser.NoPicture) continue;
        if (remux && other->Type == TType::Video && Holds(FFormat, other->CodecId)) {
          FAdded += "vcodec=copy\nnewvideo\n";
          Map(*other);
        } else if (other->Attachment && KeepsAttachments(FFormat)) {
          keepsAttachments = true;
        } else {
          Notice(Format("%s is left out: %s files do not carry it", StreamName(*other).c_str(), FFormat->name));
        }
      }
    }

    std::string lines = FMaps;
    lines += FAdded;
    // The title, the creation time and the other tags of the file, and its chapters.
    lines += "map_meta_data=0:0\n";
    if (!audioOnly) {
      // MP4 writes a file's chapters as a text track that the picture's time line carries: without
      // a picture the muxer refers to a chapter track it never writes, and players report
      // "Referenced QT chapter track not found".
      if (!shown && Mp4Family(FFormat) && FChapters > 0)
        Notice(
            Format("the %d chapter%s left out: %s files without a picture cannot carry chapters; choose "
                   "\"MKV Change Container Only (*.mkv)\" to keep them",
                   FChapters, FChapters == 1 ? " is" : "s are", FFormat->name));
      else
        lines += "map_chapters=0\n";
    }
    if (keepsAttachments) lines += "map_attachments=0\n";
    FOut.StreamOptions = Trim(lines);
  }

 private:
  void Notice(const std::string &text) { FNotices.push_back(text); }

  // A stream copied unchanged must be one the container stores.
  void Require(const TSourceStream &stream) const {
    if (Holds(FFormat, stream.CodecId)) return;
    const bool mp4 = std::string(FFormat->name) == "mp4";
    throw EStreamRefused(
        Format("The %s cannot be copied into a%s %s file unchanged. Choose %s instead, or a profile that converts it "
               "(such as \"%s\").",
               StreamName(stream).c_str(), mp4 ? "n" : "", mp4 ? "MP4" : FFormat->name,
               mp4 ? "\"MKV Change Container Only (*.mkv)\"" : "another container",
               stream.Type == TType::Audio ? "M4A AAC 256k Audio (*.m4a)\" or \"MP4 H.264 Same Size as Source (*.mp4)"
                                           : "MP4 H.264 Same Size as Source (*.mp4)"));
  }

  void Map(const TSourceStream &stream) { FMaps += Format("map=0:%d\n", stream.Index); }

  // The user asked for copies, and this track may go into the output as it is. Says which way each
  // track goes, so that nobody wonders why one was converted after all.
  bool CopiesAsItIs(const TSourceStream &track) {
    if (!FChoice.Copy || FUser.EncodesSound) return false;
    if (PassesThrough(FFormat, FKind, track, FChoice.Mixdown)) {
      Notice(Format("sound track #%d (%s) is copied as it is", track.Index, track.Codec.c_str()));
      return true;
    }
    Notice(Format("sound track #%d (%s) is converted to %s: %s files of this profile do not take it as it is",
                  track.Index, track.Codec.c_str(),
                  FProfileCodec.empty() ? "the profile's codec" : FProfileCodec.c_str(), FFormat->name));
    return false;
  }

  // A mixdown never adds channels: a stereo track asked for 5.1 stays stereo.
  int ChannelsOf(const TSourceStream &track) const {
    if (FChosenChannels <= 0) return track.Channels;
    return track.Channels > 0 ? std::min(FChosenChannels, track.Channels) : FChosenChannels;
  }

  // Dolby Pro Logic II is a stereo pair that surround decoders open up again; only a track with more
  // than two channels has anything to encode into it.
  std::string MatrixLine(const TSourceStream &track, const std::string &before) const {
    if (FChoice.Mixdown != TMixdown::Dpl2 || track.Channels <= 2) return {};
    return before + "matrix_encoding=dplii";
  }

  void AddSound(const TSourceStream &track, bool copy) {
    if (copy) {
      Require(track);
      FAdded += "acodec=copy\n";
    } else if (CopiesAsItIs(track)) {
      FAdded += "acodec=copy\n";
    } else {
      if (!FProfileCodec.empty()) FAdded += "acodec=" + FProfileCodec + "\n";
      if (FProfileBitrate > 0) FAdded += Format("ab=%d\n", FProfileBitrate);
      const int channels = ChannelsOf(track);
      if (channels > 0) FAdded += Format("ac=%d\n", channels);
      const int rate = FChosenRate > 0 ? FChosenRate : track.SampleRate;
      if (rate > 0) FAdded += Format("ar=%d\n", rate);
      const std::string matrix = MatrixLine(track, "");
      if (!matrix.empty()) FAdded += matrix + "\n";
    }
    // Options given after the profile shape every sound track, as they shape the first.
    FAdded += FUser.SoundLines;
    FAdded += "newaudio\n";
    Map(track);
  }

  void AddSubtitle(const TSourceStream &subtitle) {
    const char *encoder = nullptr;
    if (Holds(FFormat, subtitle.CodecId)) {
      encoder = "copy";
    } else if (subtitle.TextSubtitle) {
      encoder = TextSubtitleEncoder(FFormat);
    }
    if (!encoder) {
      Notice(Format("%s is left out: %s files cannot hold %s subtitles", StreamName(subtitle).c_str(), FFormat->name,
                    subtitle.TextSubtitle ? "these" : "picture"));
      return;
    }
    FAdded += Format("scodec=%s\nnewsubtitle\n", encoder);
    Map(subtitle);
  }

  TProfileKind FKind;
  const std::vector<TSourceStream> &FStreams;
  TOutputOptions &FOut;
  TInputOptions &FIn;
  std::vector<std::string> &FNotices;
  TUserChoices FUser;
  int FChapters = 0;
  const TSoundTrackChoice &FChoice;
  const AVOutputFormat *FFormat = nullptr;
  std::string FProfileCodec;  // the profile's sound encoder and bit rate, for every converted track
  int FProfileBitrate = -1;
  int FChosenChannels = -1;  // the profile's choice; -1 "as source"
  int FChosenRate = -1;
  std::string FMaps;
  std::string FAdded;
};

// The device profiles keep one picture and one sound track, which the engine picks by itself unless
// the user chose a track: the chosen one is then named, copied where the device plays it as it is,
// and mixed down as asked.
void PlanDeviceSound(const std::vector<TSourceStream> &streams, const TSoundTrackChoice &choice, TOutputOptions &out,
                     std::vector<std::string> &notices) {
  std::vector<const TSourceStream *> sound;
  for (const TSourceStream &stream : streams)
    if (stream.Type == TType::Audio) sound.push_back(&stream);
  if (sound.empty() || out.DisableAudio) return;
  const TSourceStream &track = *PickSoundTracks(sound, choice, true, notices).front();
  // The track decided on here is the one the output gets, whichever the engine would take.
  if (choice.Chooses() || choice.Copy || choice.Mixdown != TMixdown::Profile) {
    std::string maps;
    if (const TSourceStream *picture = MainPicture(streams); picture && !out.DisableVideo)
      maps = Format("map=0:%d\n", picture->Index);
    maps += Format("map=0:%d", track.Index);
    out.StreamOptions = maps;
  }
  const AVOutputFormat *format =
      av_guess_format(out.FileFormat.empty() ? nullptr : out.FileFormat.c_str(), out.FileName.c_str(), nullptr);
  if (choice.Copy && format) {
    if (PassesThrough(format, TProfileKind::Device, track, choice.Mixdown)) {
      notices.push_back(Format("sound track #%d (%s) is copied as it is", track.Index, track.Codec.c_str()));
      KeepSoundAsItIs(out);
      return;
    }
    notices.push_back(Format(
        "sound track #%d (%s) is converted to %s: %s files of this profile do not take it as it is", track.Index,
        track.Codec.c_str(), out.AudioCodec.empty() ? "the profile's codec" : out.AudioCodec.c_str(), format->name));
  }
  const int mixdown = MixdownChannels(choice.Mixdown);
  if (mixdown > 0) out.AudioChannels = track.Channels > 0 ? std::min(mixdown, track.Channels) : mixdown;
  if (choice.Mixdown == TMixdown::Dpl2 && track.Channels > 2)
    out.LateOptions += std::string(out.LateOptions.empty() ? "" : "\n") + "matrix_encoding=dplii";
}

}  // namespace

const TSourceStream *MainPicture(const std::vector<TSourceStream> &streams) {
  for (const TSourceStream &stream : streams)
    if (stream.Type == TSourceStream::TType::Video && !stream.Cover) return &stream;
  return nullptr;
}

std::vector<TSourceStream> SourceStreamsOf(const TAVProbe &probe) {
  std::vector<TSourceStream> streams;
  const AVFormatContext *context = probe.FormatContext();
  if (!context) return streams;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream *stream = context->streams[i];
    const AVCodecParameters *codec = stream->codecpar;
    TSourceStream entry;
    entry.Index = static_cast<int>(i);
    entry.CodecId = codec->codec_id;
    entry.Codec = avcodec_get_name(codec->codec_id);
    switch (codec->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        entry.Type = TType::Video;
        entry.Cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        entry.ColorPrimaries = codec->color_primaries;
        entry.ColorTransfer = codec->color_trc;
        entry.ColorSpace = codec->color_space;
        entry.ColorRange = codec->color_range;
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
          entry.FrameRate = av_q2d(stream->avg_frame_rate);
        entry.FieldOrder = codec->field_order;
        if (const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(codec->format)))
          entry.DeepPicture = format->comp[0].depth > 8;
        if (!entry.Cover && (codec->color_trc == AVCOL_TRC_SMPTE2084 || codec->color_trc == AVCOL_TRC_ARIB_STD_B67))
          entry.Hdr10Params = X265Hdr10Params(Hdr10MetadataOf(*context, entry.Index));
        break;
      case AVMEDIA_TYPE_AUDIO:
        entry.Type = TType::Audio;
        entry.Channels = codec->ch_layout.nb_channels;
        entry.SampleRate = codec->sample_rate;
        if (const AVDictionaryEntry *language = av_dict_get(stream->metadata, "language", nullptr, 0))
          entry.Language = language->value;
        entry.Default = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        break;
      case AVMEDIA_TYPE_SUBTITLE: {
        entry.Type = TType::Subtitle;
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec->codec_id);
        entry.TextSubtitle = descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
        break;
      }
      case AVMEDIA_TYPE_ATTACHMENT:
        entry.Attachment = true;
        break;
      default:
        break;
    }
    streams.push_back(entry);
  }
  return streams;
}

void PlanStreams(TProfileKind kind, const std::vector<TSourceStream> &streams, TOutputOptions &out, TInputOptions &in,
                 std::vector<std::string> &notices, int chapters, const TSoundTrackChoice &sound) {
  // Without the source's streams (a caller that knows only its picture) the engine's own choice stands.
  if (streams.empty()) return;
  if (kind == TProfileKind::Device) {
    PlanDeviceSound(streams, sound, out, notices);
    return;
  }
  TPlanner(kind, streams, out, in, notices, chapters, sound).Run();
}

}  // namespace marvo
