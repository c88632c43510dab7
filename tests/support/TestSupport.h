#pragma once

#include <map>
#include <string>
#include <vector>

namespace marvo::test {

// Path of a cached media fixture made by running
//   ffmpeg -y -v error <ffmpegArgs> <path>
// into a temporary file that is renamed into place, so parallel tests never see half a file. The
// file is kept as `name` (e.g. "h264_aac.mkv") in a folder named by a short hash of the recipe
// under the build tree's fixture folder, so a changed recipe never reuses an old file. Encoders
// run with one thread unless the recipe says `-threads N`, and x265 recipes must fix their own
// threads (pools=none:frame-threads=1): a fixture's bytes are the same on every machine. Fails the
// calling test (and returns "") when ffmpeg fails.
std::string Fixture(const std::string &name, const std::string &ffmpegArgs);

// A cached text file (subtitles, chapters, ...) with `content`, kept like Fixture()'s files under
// `name` with a hash of the content, for recipes that read it.
std::string FixtureText(const std::string &name, const std::string &content);

// Where Fixture() keeps its files (made when missing), for inputs a fixture needs besides ffmpeg's own.
std::string FixtureFolder();

// A fresh empty folder under the system's temporary folder, removed with its content on destruction.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir &) = delete;
  TTempDir &operator=(const TTempDir &) = delete;
  const std::string &Path() const { return FPath; }
  std::string File(const std::string &name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

// The whole content of a file; empty when it cannot be read.
std::string FileText(const std::string &path);

// Runs a shell command; returns its exit status and fills `output` with what it wrote to stdout.
int RunCommand(const std::string &command, std::string *output = nullptr);

// Quotes a text for the shell.
std::string ShellQuote(const std::string &text);

// What ffprobe reports of a media file: format-level keys ("format_name", "duration", ...) and one
// key map per stream ("codec_type", "codec_name", "width", "height", "sample_rate", "channels",
// "codec_tag_string", "nb_read_frames" when counted, ...).
struct TProbeResult {
  bool Ok = false;
  std::map<std::string, std::string> Format;
  std::vector<std::map<std::string, std::string>> Streams;
  // First stream of the given type ("video", "audio", "subtitle"), or nullptr.
  const std::map<std::string, std::string> *Stream(const std::string &type) const;
  int CountStreams(const std::string &type) const;
};
TProbeResult Probe(const std::string &path, bool countFrames = false);

// Decodes the first video frame at `seconds` to raw 24-bit BGR with the ffmpeg tool.
std::vector<unsigned char> DecodeFrameBgr(const std::string &path, double seconds, int &width, int &height);

// A portrait clip as phones store it: 320x180 mid grey pictures with a white 60x60 marker in their
// top left corner (H.264 with B-frames, AAC, MP4, 1 s), copied with the ffmpeg tool's "rotate" tag
// `rotateTag` (90, 180 or 270), which puts a display matrix into the video stream. Players show the
// marker at the bottom left (90), the bottom right (180) or the top right (270, a phone's portrait).
std::string PortraitClip(int rotateTag);

// Decodes the first audio stream to interleaved signed 16-bit samples with the ffmpeg tool.
std::vector<short> DecodeAudioS16(const std::string &path, int &channels, int &sampleRate);

}  // namespace marvo::test
