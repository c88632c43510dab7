#pragma once

// Checks of converted files that several of the output tests make, with the ffmpeg tools.

#include <map>
#include <string>

namespace marvo::test {

// A key of ffprobe's report; empty when missing.
std::string Field(const std::map<std::string, std::string> &keys, const std::string &key);

// The brightest, mean and darkest luma of the first picture, on the 8-bit scale; -1 when unread.
struct TPictureLuma {
  double Min = -1, Mean = -1, Max = -1;
};
TPictureLuma FirstPictureLuma(const std::string &path);

// What the decoders said about the file's streams when every one was decoded ("" when nothing).
std::string DecodeComplaints(const std::string &path);

// The first picture's frame side data as ffprobe prints it ("side_data_type=...", "max_content=...").
std::string FirstFrameSideData(const std::string &path);

}  // namespace marvo::test
