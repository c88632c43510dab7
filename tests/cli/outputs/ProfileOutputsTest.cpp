// Today's output profiles, each converting the kinds of files users bring today, checked with
// ffprobe and by decoding the result.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "MarvoConvRunner.h"
#include "app/KindOptions.h"
#include "app/ProfileCatalogue.h"
#include "app/StreamPlan.h"
#include "app/TaskOptionsBuilder.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// A film with two sound tracks (English "Main", French "Commentary"), two SubRip subtitle tracks,
// two chapters, a title and a creation time: H.264 with B-frames on two codec threads, in Matroska.
std::string MultiTrackClip() {
  const std::string srt = FixtureText("outputs_subs.srt",
                                      "1\n00:00:00,200 --> 00:00:00,900\nHello there\n\n"
                                      "2\n00:00:01,000 --> 00:00:01,400\nSecond line\n");
  const std::string chapters = FixtureText("outputs_chapters.txt",
                                           ";FFMETADATA1\ntitle=Multi Track Clip\n"
                                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=700\ntitle=Opening\n"
                                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=700\nEND=1500\ntitle=Ending\n");
  return Fixture("outputs_multi.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1.5 -f lavfi -i sine=frequency=440:duration=1.5 "
                 "-f lavfi -i anoisesrc=color=pink:duration=1.5:amplitude=0.2 -i " +
                     ShellQuote(srt) + " -i " + ShellQuote(srt) + " -i " + ShellQuote(chapters) +
                     " -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s -map_metadata 5 -map_chapters 5 "
                     "-c:v libx264 -threads 2 -c:a aac -ac 2 -c:s srt "
                     "-metadata:s:a:0 language=eng -metadata:s:a:0 title=Main "
                     "-metadata:s:a:1 language=fra -metadata:s:a:1 title=Commentary "
                     "-metadata:s:s:0 language=eng -metadata:s:s:1 language=deu "
                     "-metadata creation_time=2024-05-01T10:00:00Z");
}

// A camera's 10-bit HEVC clip in MP4, tagged as Apple players want it.
std::string Hevc10Clip() {
  return Fixture(
      "outputs_hevc10.mp4",
      "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libx265 "
      "-pix_fmt yuv420p10le -tag:v hvc1 -x265-params log-level=error:pools=none:frame-threads=1 -c:a aac -ac 2");
}

std::string Vp9Clip() {
  return Fixture("outputs_vp9.webm",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libvpx-vp9 "
                 "-deadline realtime -cpu-used 8 -b:v 300k -c:a libopus");
}

// A 720p film, larger than the small profiles' caps.
std::string HdClip() {
  return Fixture("outputs_hd.mp4",
                 "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.6 -f lavfi -i sine=duration=0.6 -c:v libx264 "
                 "-preset veryfast -c:a aac -ac 2");
}

// A DivX-era film: MPEG-4 Part 2 with B-frames packed as AVI keeps them, MP3 sound.
std::string AspClip() {
  return Fixture("outputs_asp.avi",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v mpeg4 "
                 "-vtag XVID -bf 2 -q:v 4 -c:a libmp3lame");
}

// A song with its tags and a cover picture.
std::string SongClip() {
  return Fixture("outputs_song.mp3",
                 "-f lavfi -i sine=frequency=330:duration=2 -f lavfi -i color=c=red:size=200x200:duration=0.04 "
                 "-map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v mjpeg -pix_fmt yuvj420p -frames:v 1 "
                 "-disposition:v attached_pic -id3v2_version 3 -metadata title=Test_Song -metadata artist=Testers "
                 "-metadata album=Fixtures");
}

std::string ClipPath(const std::string &name) {
  if (name == "multi") return MultiTrackClip();
  if (name == "hevc10") return Hevc10Clip();
  if (name == "vp9") return Vp9Clip();
  if (name == "hd") return HdClip();
  if (name == "song") return SongClip();
  if (name == "asp") return AspClip();
  if (name == "portrait") return PortraitClip(90);
  ADD_FAILURE() << "no clip " << name;
  return {};
}

struct TCase {
  int Profile;
  const char *Clip;
  const char *FormatName;
  const char *Video;   // "" without picture
  int Width, Height;   // shown size; 0: not checked
  const char *PixFmt;  // "": not checked
  const char *Audio;
  int AudioTracks;
  int Subtitles;
  const char *SubtitleCodec;  // "" without subtitles
  int Chapters;
  const char *Title;  // the file's title tag kept; "": not checked
  bool Cover;         // a cover picture stream
};

constexpr char Mp4[] = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr char Mkv[] = "matroska,webm";

const TCase kCases[] = {
    // Every sound track with its language and name, the subtitles as the container's own text,
    // the chapters and the title.
    {42, "multi", Mp4, "h264", 320, 240, "yuv420p", "aac", 2, 2, "mov_text", 2, "Multi Track Clip", false},
    {42, "hevc10", Mp4, "h264", 320, 240, "yuv420p", "aac", 1, 0, "", 0, "", false},
    {42, "portrait", Mp4, "h264", 180, 320, "yuv420p", "aac", 1, 0, "", 0, "", false},
    {43, "hd", Mp4, "h264", 1280, 720, "yuv420p", "aac", 1, 0, "", 0, "", false},
    {45, "hd", Mp4, "h264", 854, 480, "yuv420p", "aac", 1, 0, "", 0, "", false},
    {46, "hevc10", Mp4, "hevc", 320, 240, "yuv420p10le", "aac", 1, 0, "", 0, "", false},
    {46, "multi", Mp4, "hevc", 320, 240, "yuv420p", "aac", 2, 2, "mov_text", 2, "Multi Track Clip", false},
    {47, "vp9", Mkv, "vp9", 320, 240, "yuv420p", "opus", 1, 0, "", 0, "", false},
    {47, "multi", Mkv, "vp9", 320, 240, "yuv420p", "opus", 2, 2, "webvtt", 2, "Multi Track Clip", false},
    {48, "vp9", Mkv, "av1", 320, 240, "yuv420p", "opus", 1, 0, "", 0, "", false},
    {49, "portrait", Mkv, "av1", 180, 320, "yuv420p", "opus", 1, 0, "", 0, "", false},
    {50, "song", "flac", "", 0, 0, "", "flac", 1, 0, "", 0, "Test_Song", true},
    {51, "song", "ogg", "", 0, 0, "", "opus", 1, 0, "", 0, "", false},
    {52, "song", "mp3", "", 0, 0, "", "mp3", 1, 0, "", 0, "Test_Song", true},
    {53, "song", Mp4, "", 0, 0, "", "aac", 1, 0, "", 0, "Test_Song", true},
    {53, "multi", Mp4, "", 0, 0, "", "aac", 1, 0, "", 0, "Multi Track Clip", false},
    // Change the container only: every stream copied, subtitles converted only where they must.
    {54, "multi", Mkv, "h264", 320, 240, "yuv420p", "aac", 2, 2, "subrip", 2, "Multi Track Clip", false},
    {55, "multi", Mp4, "h264", 320, 240, "yuv420p", "aac", 2, 2, "mov_text", 2, "Multi Track Clip", false},
    {54, "hevc10", Mkv, "hevc", 320, 240, "yuv420p10le", "aac", 1, 0, "", 0, "", false},
    {55, "vp9", Mp4, "vp9", 320, 240, "yuv420p", "opus", 1, 0, "", 0, "", false},
    // AVI keeps no presentation times and packs B-frames: copies need both mended.
    {54, "asp", Mkv, "mpeg4", 320, 240, "yuv420p", "mp3", 1, 0, "", 0, "", false},
    {55, "asp", Mp4, "mpeg4", 320, 240, "yuv420p", "mp3", 1, 0, "", 0, "", false},
    {44, "asp", Mp4, "h264", 320, 240, "yuv420p", "aac", 1, 0, "", 0, "", false},
};

std::string OutputExtension(int profile) {
  const std::string &title = ProfileTitle(profile);
  const size_t at = title.rfind("(*.");
  return title.substr(at + 3, title.size() - at - 4);
}

int CountChapters(const std::string &path) {
  std::string output;
  if (RunCommand("ffprobe -v error -show_entries chapter=start_time -of csv=p=0 " + ShellQuote(path), &output) != 0)
    return -1;
  int lines = 0;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);)
    if (!Trim(line).empty()) ++lines;
  return lines;
}

// Decodes every stream of the file; the text of whatever the decoders complained about.
std::string DecodeErrors(const std::string &path) {
  std::string output;
  const int status =
      RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -map 0:v? -map 0:a? -f null - 2>&1", &output);
  return status == 0 ? output : "status " + std::to_string(status) + ": " + output;
}

const std::map<std::string, std::string> *NthStream(const TProbeResult &probe, const std::string &type, int n) {
  for (const auto &stream : probe.Streams) {
    const auto it = stream.find("codec_type");
    if (it == stream.end() || it->second != type) continue;
    if (stream.count("disposition.attached_pic") && stream.at("disposition.attached_pic") == "1") continue;
    if (n-- == 0) return &stream;
  }
  return nullptr;
}

std::string Value(const std::map<std::string, std::string> &map, const std::string &key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

int CountCovers(const TProbeResult &probe) {
  int covers = 0;
  for (const auto &stream : probe.Streams) covers += Value(stream, "disposition.attached_pic") == "1";
  return covers;
}

}  // namespace

TEST(ProfileOutputs, CapKeepsShapeAndOrientationAndNeverEnlarges) {
  const struct {
    int Sw, Sh, CapW, CapH, W, H;
  } cases[] = {
      {1920, 1080, 1280, 720, 1280, 720},   // a cap of the same shape
      {1080, 1920, 1280, 720, 720, 1280},   // a phone's portrait clip: the cap turns with it
      {1280, 720, 854, 480, 854, 480},      // 853.3 rounds to an even width
      {640, 360, 1920, 1080, 640, 360},     // never enlarged
      {1440, 1080, 854, 480, 640, 480},     // 4:3 within a wide cap
      {3840, 1600, 1920, 1080, 1920, 800},  // wider than the cap
      {321, 241, 1920, 1080, 322, 242},     // odd sizes become even
  };
  for (const auto &c : cases) {
    const auto [w, h] = CappedFrame(c.Sw, c.Sh, c.CapW, c.CapH);
    EXPECT_EQ(w, c.W) << c.Sw << "x" << c.Sh << " in " << c.CapW << "x" << c.CapH;
    EXPECT_EQ(h, c.H) << c.Sw << "x" << c.Sh << " in " << c.CapW << "x" << c.CapH;
  }
}

TEST(ProfileOutputs, EachProfileConvertsTodaysFiles) {
  const size_t count = std::size(kCases);
  // The fixtures first, one at a time: two workers must not make the same one twice.
  std::map<std::string, std::string> clips;
  for (const TCase &c : kCases)
    if (!clips.count(c.Clip)) clips[c.Clip] = ClipPath(c.Clip);
  for (const auto &[name, path] : clips) ASSERT_FALSE(path.empty()) << name;

  TTempDir out;
  std::vector<TConvResult> results(count);
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    TMarvoConv conv;
    for (size_t i = next++; i < count; i = next++) {
      const TCase &c = kCases[i];
      results[i] = conv.Run("-p " + std::to_string(c.Profile) + " -o " + ShellQuote(out.File(std::to_string(i))) + " " +
                            ShellQuote(clips[c.Clip]));
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();

  for (size_t i = 0; i < count; ++i) {
    const TCase &c = kCases[i];
    SCOPED_TRACE(testing::Message() << "profile " << c.Profile << " " << ProfileTitle(c.Profile) << " from " << c.Clip);
    const TConvResult &r = results[i];
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string output = Trim(r.Out);
    EXPECT_EQ(output.substr(output.rfind('.') + 1), OutputExtension(c.Profile));

    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(probe.Format.at("format_name"), c.FormatName);
    EXPECT_EQ(DecodeErrors(output), "");

    const auto *video = NthStream(probe, "video", 0);
    if (*c.Video) {
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(Value(*video, "codec_name"), c.Video);
      EXPECT_EQ(Value(*video, "width"), std::to_string(c.Width));
      EXPECT_EQ(Value(*video, "height"), std::to_string(c.Height));
      if (*c.PixFmt) {
        EXPECT_EQ(Value(*video, "pix_fmt"), c.PixFmt);
      }
      // Turned upright: nothing left for players to turn.
      EXPECT_EQ(Value(*video, "side_data_list.side_data.0.rotation"), "");
      if (std::string(c.Video) == "hevc" && std::string(c.FormatName) == Mp4) {
        EXPECT_EQ(Value(*video, "codec_tag_string"), "hvc1");
      }
    } else {
      EXPECT_EQ(video, nullptr);
    }
    EXPECT_EQ(CountCovers(probe), c.Cover ? 1 : 0);

    for (int a = 0; a < c.AudioTracks; ++a) {
      const auto *audio = NthStream(probe, "audio", a);
      ASSERT_NE(audio, nullptr) << "audio track " << a;
      EXPECT_EQ(Value(*audio, "codec_name"), c.Audio);
    }
    EXPECT_EQ(probe.CountStreams("audio"), c.AudioTracks);
    if (std::string(c.Clip) == "multi" && c.AudioTracks == 2) {
      // Each track keeps what tells the viewer which one it is (MP4 names a track by its handler).
      const std::string name = std::string(c.FormatName) == Mp4 ? "tags.handler_name" : "tags.title";
      EXPECT_EQ(Value(*NthStream(probe, "audio", 0), "tags.language"), "eng");
      EXPECT_EQ(Value(*NthStream(probe, "audio", 0), name), "Main");
      EXPECT_EQ(Value(*NthStream(probe, "audio", 1), "tags.language"), "fra");
      EXPECT_EQ(Value(*NthStream(probe, "audio", 1), name), "Commentary");
    }
    EXPECT_EQ(probe.CountStreams("subtitle"), c.Subtitles);
    if (c.Subtitles > 0) {
      EXPECT_EQ(Value(*NthStream(probe, "subtitle", 0), "codec_name"), c.SubtitleCodec);
      EXPECT_EQ(Value(*NthStream(probe, "subtitle", 1), "tags.language"), "deu");
    }
    EXPECT_EQ(CountChapters(output), c.Chapters);
    if (*c.Title) {
      EXPECT_EQ(Value(probe.Format, "tags.title"), c.Title);
    }
  }
}

namespace {

// A phone's HDR clip: the test pattern with its white at 1000 nits, in PQ with BT.2020 primaries,
// 10-bit HEVC. Without its colour description (`complete` false: only the transfer is stated) no
// tone mapping can be trusted.
std::string HdrClip(bool complete) {
  return Fixture(complete ? "outputs_hdr_pq.mkv" : "outputs_hdr_partial.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -vf "
                 "zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=1000,"
                 "format=yuv420p10le" +
                     std::string(complete ? "" : ",setparams=color_primaries=unknown:colorspace=unknown") +
                     " -c:v libx265 -x265-params log-level=error:pools=none:frame-threads=1 -color_trc smpte2084" +
                     std::string(complete ? " -color_primaries bt2020 -colorspace bt2020nc" : ""));
}

// The darkest, mean and brightest luma of the first picture (8-bit scale).
struct TLuma {
  double Min = -1, Mean = -1, Max = -1;
};
TLuma LumaOf(const std::string &path) {
  std::string output;
  RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) +
                 " -vf format=yuv420p,signalstats,metadata=print:file=- -frames:v 1 -f null -",
             &output);
  TLuma luma;
  const auto read = [&](const char *key, double &value) {
    const size_t at = output.find(std::string("lavfi.signalstats.") + key + "=");
    if (at == std::string::npos) return;
    const size_t start = output.find('=', at) + 1;
    value = StrToFloat(Trim(output.substr(start, output.find('\n', start) - start)));
  };
  read("YMIN", luma.Min);
  read("YAVG", luma.Mean);
  read("YMAX", luma.Max);
  return luma;
}

}  // namespace

TEST(ProfileOutputs, HdrIsToneMappedForSdrAndKeptByHevc) {
  const std::string hdr = HdrClip(true);
  const std::string partial = HdrClip(false);
  ASSERT_FALSE(hdr.empty());
  ASSERT_FALSE(partial.empty());
  TTempDir out;
  TMarvoConv conv;

  // The SDR test pattern has its mean at 122 and full contrast; shown without tone mapping the PQ
  // picture is grey (darkest 49, brightest 179).
  TConvResult r = conv.Run("-p 42 -o " + ShellQuote(out.File("sdr")) + " " + ShellQuote(hdr));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string sdr = Trim(r.Out);
  const TProbeResult sdrProbe = Probe(sdr);
  ASSERT_NE(sdrProbe.Stream("video"), nullptr);
  EXPECT_EQ(Value(*sdrProbe.Stream("video"), "pix_fmt"), "yuv420p");
  EXPECT_EQ(Value(*sdrProbe.Stream("video"), "color_transfer"), "bt709");
  const TLuma mapped = LumaOf(sdr);
  EXPECT_LT(mapped.Min, 30);
  EXPECT_GT(mapped.Max, 200);
  EXPECT_GT(mapped.Mean, 95);
  EXPECT_LT(mapped.Mean, 150);

  // H.265 keeps the ten bits and says what they mean.
  r = conv.Run("-p 46 -o " + ShellQuote(out.File("hevc")) + " " + ShellQuote(hdr));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult hevc = Probe(Trim(r.Out));
  ASSERT_NE(hevc.Stream("video"), nullptr);
  EXPECT_EQ(Value(*hevc.Stream("video"), "pix_fmt"), "yuv420p10le");
  EXPECT_EQ(Value(*hevc.Stream("video"), "color_transfer"), "smpte2084");
  EXPECT_EQ(Value(*hevc.Stream("video"), "color_primaries"), "bt2020");

  // Cropped: the engine takes no filters beside a crop, so the picture is converted as it is, and
  // the user is told.
  r = conv.Run("-p 42 --crop 10,10,0,0 -o " + ShellQuote(out.File("cropped")) + " " + ShellQuote(hdr));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("HDR and cropped"), std::string::npos) << r.Err;
  EXPECT_EQ(Value(*Probe(Trim(r.Out)).Stream("video"), "height"), "220");

  // Incomplete: converted as it is, and the user is told why it may look pale.
  r = conv.Run("-p 42 -o " + ShellQuote(out.File("partial")) + " " + ShellQuote(partial));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("colour description is incomplete"), std::string::npos) << r.Err;
  EXPECT_EQ(DecodeErrors(Trim(r.Out)), "");
}

TEST(ProfileOutputs, ChangeContainerOnlyCopiesOrRefusesClearly) {
  TTempDir out;
  TMarvoConv conv;

  // A copied picture keeps the display matrix that turns it upright.
  TConvResult r = conv.Run("-p 55 -o " + ShellQuote(out.File("portrait")) + " " + ShellQuote(PortraitClip(90)));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult portrait = Probe(Trim(r.Out));
  ASSERT_NE(portrait.Stream("video"), nullptr);
  EXPECT_EQ(Value(*portrait.Stream("video"), "width"), "320");
  EXPECT_EQ(Value(*portrait.Stream("video"), "side_data_list.side_data.0.rotation"), "90");

  // PCM sound has no place in MP4: the message names the track and what to choose, and no file
  // (not even a partial one) is left.
  const std::string pcm = Fixture("outputs_pcm.mkv",
                                  "-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.5 -f lavfi -i "
                                  "sine=duration=0.5 -c:v libx264 -preset ultrafast -c:a pcm_s16le");
  r = conv.Run("-p 55 -o " + ShellQuote(out.File("pcm")) + " " + ShellQuote(pcm));
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("sound track #1 (pcm_s16le) cannot be copied into an MP4 file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("MKV Change Container Only (*.mkv)"), std::string::npos) << r.Err;
  std::string listing;
  RunCommand("ls -A " + ShellQuote(out.File("pcm")) + " 2>/dev/null", &listing);
  EXPECT_EQ(listing.find("outputs_pcm"), std::string::npos) << listing;
}

TEST(ProfileOutputs, PictureSubtitlesAndAttachmentsAreLeftOutWithANotice) {
  using TType = TSourceStream::TType;
  std::vector<TSourceStream> streams(5);
  streams[0] = {0, TType::Video, AV_CODEC_ID_H264, "h264"};
  streams[1] = {1, TType::Audio, AV_CODEC_ID_AAC, "aac"};
  streams[1].Channels = 2;
  streams[1].SampleRate = 48000;
  streams[2] = {2, TType::Subtitle, AV_CODEC_ID_HDMV_PGS_SUBTITLE, "hdmv_pgs_subtitle"};
  streams[3] = {3, TType::Subtitle, AV_CODEC_ID_SUBRIP, "subrip", false, true};
  streams[4] = {4, TType::Other, AV_CODEC_ID_TTF, "ttf"};

  TOutputOptions out;
  out.FileName = "/tmp/film.mp4";
  TInputOptions in;
  std::vector<std::string> notices;
  PlanStreams(TProfileKind::Remux, streams, out, in, notices);
  EXPECT_EQ(out.StreamOptions,
            "map=0:0\nmap=0:1\nmap=0:3\nscodec=mov_text\nnewsubtitle\nmap_meta_data=0:0\nmap_chapters=0");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "subtitle track #2 (hdmv_pgs_subtitle) is left out: mp4 files cannot hold picture subtitles");
  EXPECT_EQ(notices[1], "stream #4 (ttf) is left out: mp4 files do not carry it");

  // Matroska holds them all.
  TOutputOptions mkv;
  mkv.FileName = "/tmp/film.mkv";
  notices.clear();
  PlanStreams(TProfileKind::Remux, streams, mkv, in, notices);
  EXPECT_NE(mkv.StreamOptions.find("map=0:2\n"), std::string::npos) << mkv.StreamOptions;
  EXPECT_EQ(notices.size(), 1u);

  // A song's cover goes where the container keeps one, and is named where it does not.
  std::vector<TSourceStream> song(2);
  song[0] = {0, TType::Audio, AV_CODEC_ID_MP3, "mp3"};
  song[1] = {1, TType::Video, AV_CODEC_ID_MJPEG, "mjpeg", true};
  for (const auto &[file, kept] :
       {std::pair{"/tmp/song.m4a", true}, {"/tmp/song.flac", true}, {"/tmp/song.opus", false}}) {
    SCOPED_TRACE(file);
    TOutputOptions audio;
    audio.FileName = file;
    notices.clear();
    PlanStreams(TProfileKind::Audio, song, audio, in, notices);
    EXPECT_EQ(audio.StreamOptions.find("newvideo") != std::string::npos, kept) << audio.StreamOptions;
    EXPECT_EQ(notices.size(), kept ? 0u : 1u);
  }
}

TEST(ProfileOutputs, TheStoredQualityReachesTheEncoderOnlyWithinItsScale) {
  const char *source = std::getenv("MARVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  TTempDir dir;
  const std::string settings = dir.File("marvovideoconverter.ini");
  const TTaskOptionsBuilder builder(settings, std::string(source) + "/data/marvovideoformat.ini");
  const TSourcePicture picture{1920, 1080, 8000000, 16.0 / 9.0, 0};
  const auto build = [&](const std::string &quality) {
    std::ofstream(settings) << "[formatInfo43]\nparaVideoEncoder=libx264\nparaVideoBitRate=" << quality
                            << "\nparaVideoSize=1280x720\nparaFrameRate=as source\nparaAudioEncoder=libfaac\n"
                               "paraAudioBitRate=160\nparaSampleRate=as source\nparaChannel=as source\n";
    TOutputOptions out;
    out.FileName = dir.File("film.mp4");
    TInputOptions in;
    builder.BuildTaskOptions(TlvFilesRecord{}, 43, out, in, picture);
    return out;
  };
  const TOutputOptions out = build("23");
  EXPECT_EQ(out.VideoCodec, "libx264");
  // The level that a 720p picture needs (the source's rate unknown: 30 a second), and its ceiling.
  EXPECT_EQ(out.ExtOptions,
            "crf=23\npreset=medium\npix_fmt=yuv420p\nmovflags=+faststart\nlevel=31\nmaxrate=17500000\nbufsize="
            "17500000");
  EXPECT_EQ(out.FrameSize, "1280x720");
  EXPECT_EQ(out.VideoBitrate, -1);
  EXPECT_EQ(out.AudioBitrate, 160000);
  for (const char *bad : {"52", "-1", "fast"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(build(bad), EConvertError);
  }
}
