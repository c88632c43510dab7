#pragma once

// Every stream of a probed file as the library describes it, for the file information dialog:
// the codec with its profile and depth, the picture's size, shape and colour transfer, the sound's
// rate and layout, language and title. Raw facts; app/FileFacts.h turns them into texts.

#include <cstdint>
#include <string>
#include <vector>

namespace marvo {

class TCustomAVProbe;

struct TStreamFacts {
  enum class TKind { Video, Cover, Audio, Subtitle, Other };
  int Index = -1;
  TKind Kind = TKind::Other;
  std::string Codec;     // the library's short codec name: "hevc", "aac", "subrip"
  std::string Profile;   // "Main 10", "LC"; empty when the codec has none
  int BitDepth = 0;      // bits per sample of the picture or the sound, 0 when unknown
  std::string Transfer;  // the colour transfer's name ("smpte2084", "arib-std-b67"); empty unspecified
  int Width = 0;
  int Height = 0;
  int SampleAspectNum = 0;  // 0/0 when unknown
  int SampleAspectDen = 0;
  int FrameRateNum = 0;  // the average rate, else the stream's real rate; 0/0 when unknown
  int FrameRateDen = 0;
  int SampleRate = 0;
  int Channels = 0;
  std::string ChannelLayout;   // "stereo", "5.1(side)"
  int64_t BitRate = 0;         // bit/s as the stream states it; 0 when it does not
  int64_t AverageBitRate = 0;  // bit/s its muxer noted in its tags (probe/StreamStatistics.h), else 0
  std::string Language;        // empty for "und"
  std::string Title;
};

// The streams of the probe's file in index order; empty when nothing is loaded.
std::vector<TStreamFacts> StreamFactsOf(const TCustomAVProbe &probe);

// The container format's long name ("QuickTime / MOV"); empty when nothing is loaded.
std::string FormatLongName(const TCustomAVProbe &probe);

}  // namespace marvo
