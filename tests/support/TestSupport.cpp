/*
 * Gives the tests cached media, throwaway folders and an independent reading of media through the
 * ffmpeg and ffprobe tools. A fixture's recipe is hashed into its folder, an existing file is
 * returned at once, and a new one is made under a temporary name and then renamed into place. The
 * tools run through one shell helper, so paths put into commands are quoted first. Decoding asks
 * ffprobe for the stream's properties before ffmpeg delivers the raw data.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace marvo::test {

std::string FixtureFolder() {
  const char *folder = std::getenv("MARVO_TEST_FIXTURES");
  // An environment variable that is set but empty counts as unset, and the system's temporary
  // folder is used.
  std::string path = folder && *folder ? folder : (std::filesystem::temp_directory_path() / "marvo-fixtures").string();
  std::filesystem::create_directories(path);
  return path;
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Output is read to its end before pclose waits for the command, which could otherwise block on a
// full pipe. Returns -1 when the pipe cannot be opened or the command did not exit normally, for
// instance when a signal ended it.
int RunCommand(const std::string &command, std::string *output) {
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::string RecipeHash(const std::string &recipe) {
  // FNV-1a, 64 bits: stable across runs, builds and machines, unlike std::hash.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : recipe) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  // Ten of the sixteen hex digits, that is the upper 40 bits, keep the folder name short.
  return std::string(text, 10);
}

// Where the fixture `name` made by `recipe` is kept: <fixture folder>/<hash of recipe>/<name>.
std::string CachedPath(const std::string &name, const std::string &recipe) {
  const std::string folder = FixtureFolder() + "/" + RecipeHash(recipe);
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

// x265 sizes its own thread pools and frame threads from the machine's cores, whatever -threads
// says; its bytes only stay the same everywhere with both fixed.
bool X265ThreadsFixed(const std::string &ffmpegArgs) {
  return ffmpegArgs.find("libx265") == std::string::npos || (ffmpegArgs.find("pools=none") != std::string::npos &&
                                                             ffmpegArgs.find("frame-threads=1") != std::string::npos);
}

// A hidden name in the folder of `path` for this process, with the same extension.
std::string TemporaryBeside(const std::string &path) {
  // The process id keeps test programs running at the same time from writing to the same temporary
  // file.
  const std::filesystem::path where(path);
  return (where.parent_path() / (".tmp-" + std::to_string(getpid()) + "-" + where.filename().string())).string();
}

// Publishes `temp` as `path`: a file that another test process made meanwhile is just as good.
void Publish(const std::string &temp, const std::string &path) {
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and puts the whole file in place in one step.
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace

std::string Fixture(const std::string &name, const std::string &ffmpegArgs) {
  if (!X265ThreadsFixed(ffmpegArgs)) {
    ADD_FAILURE() << "fixture " << name << ": x265 needs -x265-params pools=none:frame-threads=1 (" << ffmpegArgs
                  << ")";
    return "";
  }
  // Encoders size their threads from the machine's cores by default, and their bytes follow: one
  // thread unless the recipe names its own count.
  const std::string recipe =
      ffmpegArgs.find("-threads ") == std::string::npos ? ffmpegArgs + " -threads 1" : ffmpegArgs;
  const std::string path = CachedPath(name, recipe);
  // Existence is enough of a check, because ffmpeg never writes to this path itself; a file gets
  // here only by the rename after a successful run.
  if (std::filesystem::exists(path)) return path;
  // Keep the extension on the temporary name so ffmpeg picks the right container.
  const std::string temp = TemporaryBeside(path);
  // Standard error is joined to the output so that a failure can show ffmpeg's own message.
  const std::string command = "ffmpeg -nostdin -y -v error " + recipe + " " + ShellQuote(temp) + " 2>&1";
  std::string output;
  const int status = RunCommand(command, &output);
  if (status != 0) {
    // A failed run may leave a partial file behind; it is removed and the final path stays free,
    // so a later call tries again.
    std::filesystem::remove(temp);
    ADD_FAILURE() << "making fixture " << name << " failed: " << command << "\n" << output;
    return "";
  }
  Publish(temp, path);
  return path;
}

std::string FixtureText(const std::string &name, const std::string &content) {
  const std::string path = CachedPath(name, content);
  if (std::filesystem::exists(path)) return path;
  const std::string temp = TemporaryBeside(path);
  std::ofstream(temp, std::ios::binary) << content;
  Publish(temp, path);
  return path;
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvo-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the buffer itself, which is why the pattern is a
  // modifiable string and is kept as the path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  // With an error code the removal reports no failure by exception, which must not leave a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

// The pointer leads into Streams, so it holds only while this result lives and its list is
// unchanged.
const std::map<std::string, std::string> *TProbeResult::Stream(const std::string &type) const {
  for (const auto &stream : Streams) {
    auto it = stream.find("codec_type");
    if (it != stream.end() && it->second == type) return &stream;
  }
  return nullptr;
}

int TProbeResult::CountStreams(const std::string &type) const {
  int count = 0;
  for (const auto &stream : Streams) {
    auto it = stream.find("codec_type");
    if (it != stream.end() && it->second == type) ++count;
  }
  return count;
}

// Splits ffprobe's flat output, one key=value per line, into the maps. If ffprobe fails, Ok stays
// false and the maps stay empty.
TProbeResult Probe(const std::string &path, bool countFrames) {
  TProbeResult result;
  std::string output;
  const std::string command = std::string("ffprobe -v error ") + (countFrames ? "-count_frames " : "") +
                              "-show_format -show_streams -of flat " + ShellQuote(path);
  if (RunCommand(command, &output) != 0) return result;
  result.Ok = true;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first equals sign separates, so a value may contain more of them.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (key.rfind("format.", 0) == 0) {
      result.Format[key.substr(7)] = value;
    } else if (key.rfind("streams.stream.", 0) == 0) {
      // For streams.stream.1.codec_type="audio" the rest is 1.codec_type, which stores audio under
      // codec_type in Streams[1]. The list grows to the highest index seen.
      const std::string rest = key.substr(15);
      const auto dot = rest.find('.');
      if (dot == std::string::npos) continue;
      const size_t index = std::stoul(rest.substr(0, dot));
      if (result.Streams.size() <= index) result.Streams.resize(index + 1);
      result.Streams[index][rest.substr(dot + 1)] = value;
    }
  }
  return result;
}

// The pictures are encoded once and each rotation is a stream copy of that file, so the clips
// differ in their tag and not in their coded pictures.
std::string PortraitClip(int rotateTag) {
  const std::string stored =
      Fixture("portrait_stored.mp4",
              "-f lavfi -i color=c=0x808080:size=320x180:rate=25:duration=1,drawbox=x=0:y=0:w=60:h=60:"
              "color=white:t=fill -f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2");
  // Fixture has already reported the failure; going on would only add a second one for the missing
  // input.
  if (stored.empty()) return stored;
  return Fixture("portrait_rotate" + std::to_string(rotateTag) + ".mp4",
                 "-i " + ShellQuote(stored) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(rotateTag));
}

// Without a video stream both sizes are 0 and the result is empty. If only the decoding fails, the
// result is empty but the sizes stay filled in.
std::vector<unsigned char> DecodeFrameBgr(const std::string &path, double seconds, int &width, int &height) {
  TProbeResult info = Probe(path);
  const auto *video = info.Stream("video");
  width = height = 0;
  if (!video) return {};
  width = std::stoi(video->at("width"));
  height = std::stoi(video->at("height"));
  std::string output;
  const std::string command = "ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i " + ShellQuote(path) +
                              " -frames:v 1 -f rawvideo -pix_fmt bgr24 -";
  if (RunCommand(command, &output) != 0) return {};
  return std::vector<unsigned char>(output.begin(), output.end());
}

std::vector<short> DecodeAudioS16(const std::string &path, int &channels, int &sampleRate) {
  TProbeResult info = Probe(path);
  const auto *audio = info.Stream("audio");
  channels = sampleRate = 0;
  if (!audio) return {};
  channels = std::stoi(audio->at("channels"));
  sampleRate = std::stoi(audio->at("sample_rate"));
  std::string output;
  const std::string command = "ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:a:0 -f s16le -";
  if (RunCommand(command, &output) != 0) return {};
  // Two bytes make one sample, counted over all channels: 8 bytes of stereo give 4 samples, or 2
  // per channel. An odd last byte would be dropped.
  std::vector<short> samples(output.size() / 2);
  std::memcpy(samples.data(), output.data(), samples.size() * 2);
  return samples;
}

}  // namespace marvo::test
