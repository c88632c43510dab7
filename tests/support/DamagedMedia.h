#pragma once

// Damaged copies of clean fixtures, with the damage at fixed places so that every run sees the same
// file: the bytes of the pictures of an AVI zeroed from some picture on, and a time stamp of an
// MPEG program stream moved far ahead.

#include <cstdint>
#include <string>

namespace marvo::test {

// A 3 s AVI of 320x240 MPEG-4 (one thread) and 44.1 kHz PCM sound: its pictures are whole files
// of their own, so zeroing some leaves the rest decodable.
std::string CleanAvi();
// A 3 s MPEG program stream (DVD flavour) of mpeg2video with B-frames and mp2, one thread.
std::string CleanProgramStream();

// Copies `from` to `to` with the picture bytes of every video chunk from the `first`-th on (1 for
// all) set to zero; the chunks and the index stay as they are.
void ZeroAviPicturesFrom(const std::string &from, const std::string &to, int first);
// Copies `from` to `to` with the presentation stamp of the `nth` video packet that carries one
// moved `ticks` (90 kHz) ahead; its decoding stamp stays.
void MoveProgramStreamStamp(const std::string &from, const std::string &to, int nth, int64_t ticks);

}  // namespace marvo::test
