/*
 * Tries each named option value on template codec, format and scaler objects, then carries it to
 * the FFmpeg objects really in use. A name that a template takes is recorded, and
 * ApplyRecordedOptions later copies the template's current value to a target. A name that no
 * template has is kept with its value, and ApplyPrivateOptions offers it to each target it is
 * given. A target therefore receives only what was set before the apply call. FindCodecID stands
 * apart from this: it turns a codec name into an id and checks its media type.
 */
#include <cstring>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "common/Convert.h"
#include "common/Format.h"
#include "engine/CodecNames.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// Names whose meaning in the option tables the profiles were written for is narrower than today's:
// "b" was the video bit rate only (the audio one is "ab"), and the GOP size was also called "gop".
struct TOptionAlias {
  const char *Name;
  const char *LibraryName;
  // A mask with bit 1u << type for each media type. It limits the templates written now and, once
  // recorded, the codec contexts that get the value later.
  unsigned MediaTypes;
};

constexpr TOptionAlias OptionAliases[] = {
    {"b", "b", 1u << AVMEDIA_TYPE_VIDEO},
    {"gop", "g", 1u << AVMEDIA_TYPE_VIDEO},
};

// The option-table flag of each media type; data and attachment take any codec option.
constexpr int MediaTypeFlags[MediaTypeCount] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                                AV_OPT_FLAG_SUBTITLE_PARAM, 0};

bool IsBlank(const std::string &text) {
  return Trim(text).empty();
}

void LogInvalidValue(const std::string &name, const std::string &value) {
  av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(), name.c_str());
}

// AV_OPT_SEARCH_FAKE_OBJ makes av_opt_find take a pointer to an AVClass pointer, hence &cls: the
// option table is read without creating a muxer or codec. A null class counts as having no
// options.
bool ClassHasOption(const AVClass *cls, const char *name) {
  return cls && av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ | AV_OPT_SEARCH_CHILDREN);
}

// Whether any muxer, demuxer, codec, protocol or bitstream filter of this build has a private
// option of the name: such a name waits for the file or codec that takes it.
bool IsPrivateOptionName(const char *name) {
  // The iterators keep their position here and start from null, so it is cleared before each new
  // list.
  void *at = nullptr;
  while (const AVOutputFormat *format = av_muxer_iterate(&at))
    if (ClassHasOption(format->priv_class, name)) return true;
  at = nullptr;
  while (const AVInputFormat *format = av_demuxer_iterate(&at))
    if (ClassHasOption(format->priv_class, name)) return true;
  at = nullptr;
  while (const AVCodec *codec = av_codec_iterate(&at))
    if (ClassHasOption(codec->priv_class, name)) return true;
  at = nullptr;
  while (const AVBitStreamFilter *filter = av_bsf_iterate(&at))
    if (ClassHasOption(filter->priv_class, name)) return true;
  for (int output = 0; output <= 1; ++output) {
    at = nullptr;
    while (const char *protocol = avio_enum_protocols(&at, output))
      if (ClassHasOption(avio_protocol_get_class(protocol), name)) return true;
  }
  return false;
}

}  // namespace

// Blank input and names kept as private options give false too, not just errors.
bool TCustomFFmpeg::SetGenericOption(const std::string &name, const std::string &value) {
  return SetGenericOptionOutcome(name, value) == TGenericOutcome::Set;
}

// A normal return means Set, Blank or Private; the other two outcomes throw. An unknown name has
// already been stored in PrivateOptions when the exception leaves.
TCustomFFmpeg::TGenericOutcome TCustomFFmpeg::SetCheckedGenericOption(const std::string &name,
                                                                      const std::string &value) {
  const TGenericOutcome outcome = SetGenericOptionOutcome(name, value);
  if (outcome == TGenericOutcome::InvalidValue)
    throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str()));
  if (outcome == TGenericOutcome::Unknown) throw FFmpegException(Format("Unrecognized option '%s'", name.c_str()));
  return outcome;
}

// The search order decides who gets a name that several tables share: codec templates first, then
// format, then scaler, and last the one-letter media prefix.
TCustomFFmpeg::TGenericOutcome TCustomFFmpeg::SetGenericOptionOutcome(const std::string &name,
                                                                      const std::string &value) {
  if (IsBlank(name) || IsBlank(value)) return TGenericOutcome::Blank;
  TOptionTemplates &templates = Templates();

  std::string libraryName = name;
  unsigned mediaTypes = AllMediaTypes;
  for (const TOptionAlias &alias : OptionAliases) {
    if (name == alias.Name) {
      libraryName = alias.LibraryName;
      mediaTypes = alias.MediaTypes;
    }
  }

  bool found = false;
  int result = 0;
  void *videoTemplate = templates.CodecTemplates[AVMEDIA_TYPE_VIDEO].get();
  // Codec contexts share one generic option table, so the video template can answer for every
  // type, and the flag narrows the answer to options meant for that type. One option may be set on
  // several templates.
  for (int type = 0; type < MediaTypeCount; ++type) {
    if (!(mediaTypes & (1u << type))) continue;
    const int flag = MediaTypeFlags[type];
    if (!av_opt_find(videoTemplate, libraryName.c_str(), nullptr, flag, 0)) continue;
    found = true;
    result =
        av_opt_set(templates.CodecTemplates[static_cast<size_t>(type)].get(), libraryName.c_str(), value.c_str(), 0);
    // Leaving at once keeps a later success from overwriting the error in result.
    if (result < 0) break;
  }

  const auto trySet = [&](void *object, const std::string &optionName) {
    if (!av_opt_find(object, optionName.c_str(), nullptr, 0, 0)) return false;
    found = true;
    result = av_opt_set(object, optionName.c_str(), value.c_str(), 0);
    return true;
  };
  if (!found) trySet(templates.FormatTemplate.get(), libraryName);
  if (!found) trySet(templates.ScalerTemplate.get(), libraryName);
  // This works on the name as given, without aliases. If no table above has "vb" itself, the type
  // is 0 and "b" is set on the video template; the record then holds "b" with mask 1, which keeps
  // the value away from audio contexts.
  if (!found && name.size() > 1) {
    // "ab", "vb", "sfoo": the option of one media type's template under its plain name.
    const int type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                     : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                     : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                      : -1;
    if (type >= 0 && trySet(templates.CodecTemplates[static_cast<size_t>(type)].get(), name.substr(1))) {
      libraryName = name.substr(1);
      mediaTypes = 1u << type;
    }
  }

  if (found && result < 0) {
    LogInvalidValue(name, value);
    return TGenericOutcome::InvalidValue;
  }
  if (!found) {
    // Perhaps a private option of a muxer or an encoder; each output made later is offered it.
    const TGenericOutcome outcome =
        IsPrivateOptionName(name.c_str()) ? TGenericOutcome::Private : TGenericOutcome::Unknown;
    // Each name has one entry, so repeating an option replaces its value. Unknown names are stored
    // as well; only the outcome tells them from private ones.
    for (TPrivateOption &option : templates.PrivateOptions) {
      if (option.Name == name) {
        option.Value = value;
        return outcome;
      }
    }
    templates.PrivateOptions.push_back({name, value});
    return outcome;
  }

  // The value is not recorded, as it stays in the template. A name set twice is listed twice, but
  // both entries copy the latest value.
  templates.RecordedNames.push_back({libraryName, mediaTypes});
  if (templates.CodecTemplates[AVMEDIA_TYPE_VIDEO]->debug != 0 || templates.FormatTemplate->debug != 0) {
    if (templates.DebugCallback)
      templates.DebugCallback(2);
    else
      av_log_set_level(AV_LOG_DEBUG);
  }
  return TGenericOutcome::Set;
}

// Copies only recorded names, so options nobody set keep the target's own defaults. The flags must
// all be present on an option: video plus decoding skips one that is for encoding only.
void TCustomFFmpeg::ApplyRecordedOptions(void *target, void *templateObject, int flags) {
  if (!target || !templateObject) return;
  // Stays -1 for the format and scaler templates, where the media mask has no meaning and is not
  // checked.
  int templateType = -1;
  for (int type = 0; type < MediaTypeCount; ++type)
    if (OptionTemplates.CodecTemplates[static_cast<size_t>(type)].get() == templateObject) templateType = type;

  for (const TRecordedOption &recorded : OptionTemplates.RecordedNames) {
    if (templateType >= 0 && !(recorded.MediaTypes & (1u << templateType))) continue;
    const AVOption *option = av_opt_find(templateObject, recorded.Name.c_str(), nullptr, 0, 0);
    if (!option || (option->flags & flags) != flags) continue;
    // av_opt_get allocates this text, so it is freed on every pass; av_free accepts null.
    uint8_t *text = nullptr;
    if (av_opt_get(templateObject, recorded.Name.c_str(), 0, &text) >= 0 && text)
      av_opt_set(target, recorded.Name.c_str(), reinterpret_cast<const char *>(text), 0);
    av_free(text);
  }
}

// Searching the children reaches the private options of the target's muxer or codec. A target
// without the option is passed over silently, and a rejected value is logged without stopping the
// rest.
void TCustomFFmpeg::ApplyPrivateOptions(void *target) {
  if (!target) return;
  for (const TPrivateOption &option : OptionTemplates.PrivateOptions) {
    if (!av_opt_find(target, option.Name.c_str(), nullptr, 0, AV_OPT_SEARCH_CHILDREN)) continue;
    if (av_opt_set(target, option.Name.c_str(), option.Value.c_str(), AV_OPT_SEARCH_CHILDREN) < 0)
      LogInvalidValue(option.Name, option.Value);
  }
}

// An empty name succeeds with AV_CODEC_ID_NONE, meaning no codec is forced. On failure codecId is
// left untouched and LastError holds the reason.
bool TCustomFFmpeg::FindCodecID(const std::string &name, int mediaType, bool encoder, int &codecId) {
  if (name.empty()) {
    codecId = AV_CODEC_ID_NONE;
    return true;
  }
  const char *kind = encoder ? "encoder" : "decoder";
  const AVCodec *codec = FindCodecByName(name, encoder);
  if (!codec) {
    LastError = Format("Unknown %s '%s'", kind, name.c_str());
    return false;
  }
  if (codec->type != mediaType) {
    LastError = Format("Invalid %s type '%s'", kind, name.c_str());
    return false;
  }
  codecId = codec->id;
  return true;
}

}  // namespace marvo
