#include "app/AutoCrop.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "probe/AVProbe.h"

namespace marvo {

namespace {

// A file that does not know its length is sampled from its start, a picture in this many.
constexpr int UnknownLengthStep = 25;

int EvenDown(int value) {
  return value / 2 * 2;
}

bool Asked(const std::atomic<bool> *cancel) {
  return cancel && cancel->load();
}

}  // namespace

TMargins AutoCropOfBars(const std::vector<TBlackBars> &samples) {
  if (samples.empty()) return {};
  TBlackBars narrowest = samples.front();
  for (const TBlackBars &bars : samples) narrowest = NarrowerBars(narrowest, bars);
  return {.Top = EvenDown(narrowest.Top),
          .Bottom = EvenDown(narrowest.Bottom),
          .Left = EvenDown(narrowest.Left),
          .Right = EvenDown(narrowest.Right)};
}

TAutoCrop FindAutoCrop(const std::string &file, const std::atomic<bool> *cancel) {
  TAutoCrop result;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    result.Error = std::filesystem::exists(file, error) ? "not a regular file" : "no such file";
    return result;
  }
  TAVProbe probe;
  probe.SetGiveUp([cancel] { return Asked(cancel); });
  bool loaded = false;
  try {
    loaded = probe.LoadFile(file);
  } catch (const std::exception &missingLibrary) {
    result.Error = missingLibrary.what();
    return result;
  }
  if (!loaded) {
    result.Cancelled = Asked(cancel);
    result.Error = probe.LastError();
    return result;
  }
  if (probe.VideoStreamCount() <= 0) {
    result.Error = "no video stream";
    return result;
  }

  const int64_t duration = probe.GetFormatInfo().Duration;
  std::vector<TBlackBars> samples;
  for (int i = 0; i < AutoCropSamples; ++i) {
    if (Asked(cancel)) {
      result.Cancelled = true;
      return result;
    }
    const AVFrame *picture = nullptr;
    if (duration > 0) {
      // The middles of equal parts of the file: neither the first picture nor the end of the file.
      probe.Seek(-1, duration * (2 * i + 1) / (2 * AutoCropSamples));
      picture = probe.ReadUprightPicture();
    } else {
      for (int skipped = 0; skipped < (i == 0 ? 1 : UnknownLengthStep) && !Asked(cancel); ++skipped)
        picture = probe.ReadUprightPicture();
    }
    if (!picture) {
      if (duration > 0) continue;
      break;  // the end of a file of unknown length
    }
    // A stream may change its size; bars of another size cannot be compared.
    if (result.Width == 0) {
      result.Width = picture->width;
      result.Height = picture->height;
    }
    if (picture->width != result.Width || picture->height != result.Height) continue;
    if (const std::optional<TBlackBars> bars = FindBlackBars(*picture)) samples.push_back(*bars);
  }
  if (result.Width == 0) {
    result.Error = "no picture could be decoded";
    return result;
  }
  result.Ok = true;
  result.Samples = static_cast<int>(samples.size());
  result.Margins = AutoCropOfBars(samples);
  return result;
}

}  // namespace marvo
