#pragma once

// What a viewer sees and hears in a file, found by decoding it with the media libraries: when the
// picture flashes white and when a beep starts, when picture and sound begin and end. The fixtures
// made by FlashBeepClip() flash and beep at the same instants, so a converted file is in step when
// its flashes and beeps still coincide.

#include <string>
#include <vector>

namespace marvo::test {

struct TMediaEvents {
  bool Ok = false;
  std::string Error;
  std::vector<double> Flashes;  // seconds: pictures that turn bright after a dark one
  std::vector<double> Beeps;    // seconds: the first loud sample after at least 0.3 s of quiet
  int Pictures = 0;
  double FirstPicture = -1;  // time of the first picture
  double PictureEnd = -1;    // time of the last picture plus its duration
  long long Samples = 0;
  int SampleRate = 0;
  double FirstSample = -1;  // time of the first sample
  double SoundEnd = -1;     // time of the last sample's end
  double SoundLength() const { return SampleRate > 0 ? static_cast<double>(Samples) / SampleRate : 0; }
};

// Decodes the first video and the first audio stream of the file (one codec thread, so the
// measurement does not depend on what is measured).
TMediaEvents FindMediaEvents(const std::string &path);

// A clip like a user's camera or download: H.264 with B-frames (x264's default preset) and a key
// frame every 10 s, AAC sound, in `container` ("mkv" or "mp4"); 25 fps, `seconds` long; a white
// picture and a 20 ms beep at 0.48 s, 1.48 s, 2.48 s, ...
std::string FlashBeepClip(const std::string &container, int seconds);

// The largest distance between a flash and the beep nearest to it; -1 when either list is empty.
double WorstFlashBeepDistance(const TMediaEvents &events);

}  // namespace marvo::test
