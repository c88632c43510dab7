#pragma once

// State of the generic option setter: one template context per media type, a format template and a
// scaler template hold the values of the options that the libraries' own tables know; every later
// input and output copies the recorded ones into its real contexts.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"

namespace marvo {

// Bit mask over the media types (bit t = media type t).
constexpr unsigned AllMediaTypes = (1u << MediaTypeCount) - 1;

struct TRecordedOption {
  std::string Name;  // the library's option name that was set
  // Codec templates the value belongs to: an option that only one media type may receive ("ab"
  // sets "b" of the audio template) is never copied into contexts of another type.
  unsigned MediaTypes = AllMediaTypes;
};

struct TPrivateOption {
  std::string Name;
  std::string Value;
};

struct TOptionTemplates {
  std::vector<TRecordedOption> RecordedNames;  // in order, duplicates kept
  std::array<TCodecContextPtr, MediaTypeCount> CodecTemplates;
  TFormatContextPtr FormatTemplate;
  TSwsPtr ScalerTemplate;
  // Names that no template knows, with their value: they may be private options of a muxer or an
  // encoder (for example "muxrate", "preload", "preset") and are offered to each output made.
  std::vector<TPrivateOption> PrivateOptions;
  // The engine's verbosity setter, called by the debug rule.
  std::function<void(int)> DebugCallback;

  bool Created() const { return FormatTemplate != nullptr; }
  // Makes the templates; the scaler template gets the given scaler flags.
  void Create(int swsFlags);
  // Frees the templates and forgets the recorded names (the debug callback stays).
  void Release();
};

}  // namespace marvo
