#pragma once

#include <cstdint>
#include <string>

namespace marvo {

// The records a probe fills by value. Texts keep the capacity of the fixed text fields they
// replace (title and the other tags 511 bytes, genre and codec name 31, language 3), cut at a
// character boundary so that UTF-8 text stays valid.
constexpr size_t TagTextCapacity = 511;
constexpr size_t GenreTextCapacity = 31;
constexpr size_t CodecNameCapacity = 31;
constexpr size_t LanguageCapacity = 3;

// Container facts. Times in microseconds; -1 when the container does not know them (and every
// number is -1 when nothing is loaded).
struct TFormatInfo {
  int64_t StartTime = -1;
  int64_t Duration = -1;
  int BitRate = -1;        // bit/s; 0 when the container does not state it
  int64_t Timestamp = -1;  // creation time, seconds since 1970-01-01 UTC; 0 when the file has none
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  int Year = -1;
  int Track = -1;
  std::string Genre;
};

// StartTime and Duration are in the stream's time base, as stored (the libraries' no-value
// constant, the smallest int64, when the stream has none); the ...Us twins are microseconds, -1
// when unknown.
struct TAudioStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;
  int64_t DurationUs = -1;
  int BitRate = -1;  // bit/s
  int Channels = -1;
  int SampleRate = -1;    // Hz
  int SampleFormat = -1;  // AVSampleFormat
};

struct TVideoStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;
  int64_t DurationUs = -1;
  int BitRate = -1;  // bit/s
  int Height = -1;
  int Width = -1;
  float AspectRatio = -1.0f;  // display aspect ratio; 0 when the sample aspect ratio is unknown
  int PixelFormat = -1;       // AVPixelFormat
  int FrameRateNum = -1;      // the stream's real frame rate
  int FrameRateDen = -1;
  // How players turn the stored pictures (the stream's display matrix), clockwise: 0, 90, 180 or
  // 270 degrees; a phone's portrait video is 90. Width, Height and AspectRatio describe the picture
  // as displayed, turned (and mirrored when the matrix says so).
  int Rotation = -1;
};

}  // namespace marvo
