#pragma once

// A description-only copy of an opened file's format context: container, programs and streams with
// their parameters, time bases, durations and metadata, but no file and no demuxer state. The probe
// describes the copy, so a description asked for later never reads the context while the read
// thread works on it (some demuxers add streams and reallocate their tables while reading).

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace marvo {

struct TDescriptionContextDeleter {
  void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
using TDescriptionContextPtr = std::unique_ptr<AVFormatContext, TDescriptionContextDeleter>;

// nullptr when memory runs out.
TDescriptionContextPtr SnapshotContext(const AVFormatContext &source);

}  // namespace marvo
