#pragma once

#include <string>

namespace marvo {

// The per-file edits of one source: what the source list keeps for each row and what the command
// line fills from its arguments. The crop and trim dialogs write into it; the batch start reads it.
struct TlvFilesRecord {
  int PickIndex = 0;       // position among the files picked in one open dialog; never read
  std::string SourceFile;  // full path of the source
  std::string OutputFile;  // output planned when the row was added; the batch start plans anew
  int Duration = 0;        // seconds
  int StartTime = 0;       // ms; 0 = from the beginning
  int TrimLength = 0;      // ms; 0 = up to the end
  // "lbox" fits the picture into the profile's frame with black bars; "cent", "full" and "orig"
  // leave the frame to the engine.
  std::string ZoomMode = "lbox";
  int CropTop = 0;  // source pixels, even
  int CropLeft = 0;
  int CropBottom = 0;
  int CropRight = 0;

  bool HasCrop() const { return CropTop > 0 || CropLeft > 0 || CropBottom > 0 || CropRight > 0; }
};

}  // namespace marvo
