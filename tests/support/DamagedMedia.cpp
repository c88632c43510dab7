/*
 * Makes two clean clips and damages copies of them by editing bytes directly, without a remux.
 * Each editor reads the whole source into memory, walks its chunks or packets by their markers,
 * changes bytes in place without altering the length, and writes the result to another path.
 * Positions are counted from 1.
 */
#include "support/DamagedMedia.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TestSupport.h"

namespace marvo::test {

namespace {

std::string Read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string &path, const std::string &data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Each byte goes through unsigned char first, since a signed char of 0x80 or more would spread its
// sign over the upper bits. Bytes 78 56 34 12 give 0x12345678.
uint32_t Little32(const std::string &data, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

}  // namespace

std::string CleanAvi() {
  return Fixture("damage_clean_mpeg4_pcm_threads1.avi",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 "
                 "-c:v mpeg4 -threads 1 -c:a pcm_s16le");
}

std::string CleanProgramStream() {
  return Fixture("damage_clean_mpeg2_mp2_threads1.mpg",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 "
                 "-c:v mpeg2video -bf 2 -threads 1 -c:a mp2 -f vob");
}

void ZeroAviPicturesFrom(const std::string &from, const std::string &to, int first) {
  std::string data = Read(from);
  const size_t movi = data.find("movi");
  const size_t index = data.find("idx1", movi);
  if (movi == std::string::npos) throw std::runtime_error("no movi list in " + from);
  int n = 0;
  // The index repeats the 00dc tags, so the walk ends where it starts. Each step passes the 8
  // header bytes, and the payload size is added below, so a 00dc inside picture data is not taken
  // for a chunk.
  for (size_t at = data.find("00dc", movi); at != std::string::npos && at < index; at = data.find("00dc", at + 8)) {
    const uint32_t size = Little32(data, at + 4);
    if (at + 8 + size > data.size()) break;
    if (++n >= first)
      std::fill(data.begin() + static_cast<long>(at + 8), data.begin() + static_cast<long>(at + 8 + size), '\0');
    at += size;
  }
  Write(to, data);
}

void MoveProgramStreamStamp(const std::string &from, const std::string &to, int nth, int64_t ticks) {
  std::string data = Read(from);
  // The explicit length is needed because the text starts with a zero byte, which would otherwise
  // end it at once.
  const std::string start("\x00\x00\x01\xE0", 4);
  int n = 0;
  for (size_t at = data.find(start); at != std::string::npos; at = data.find(start, at + 4)) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(data[at + i]); };
    // The count rises only for packets whose flag says they carry a presentation stamp.
    if (!(byte(7) & 0x80) || ++n < nth) continue;
    // The 33-bit stamp in five bytes with marker bits: 0010 xxx1, xxxxxxxx, xxxxxxx1, xxxxxxxx, xxxxxxx1.
    int64_t pts = static_cast<int64_t>((byte(9) >> 1) & 7) << 30 | static_cast<int64_t>(byte(10)) << 22 |
                  static_cast<int64_t>(byte(11) >> 1) << 15 | static_cast<int64_t>(byte(12)) << 7 | (byte(13) >> 1);
    // Stamps wrap at 33 bits, so the sum is taken modulo 2^33.
    pts = (pts + ticks) & ((int64_t{1} << 33) - 1);
    // The mask keeps the prefix and marker bit and replaces only the top three stamp bits. The
    // lower bytes are rebuilt with their markers: a stamp of 90000 puts 5, 191 and 33 into the
    // last three.
    data[at + 9] = static_cast<char>((byte(9) & 0xF1) | (((pts >> 30) & 7) << 1));
    data[at + 10] = static_cast<char>((pts >> 22) & 0xFF);
    data[at + 11] = static_cast<char>((((pts >> 15) & 0x7F) << 1) | 1);
    data[at + 12] = static_cast<char>((pts >> 7) & 0xFF);
    data[at + 13] = static_cast<char>(((pts & 0x7F) << 1) | 1);
    Write(to, data);
    return;
  }
  throw std::runtime_error("fewer than " + std::to_string(nth) + " stamped video packets in " + from);
}

}  // namespace marvo::test
