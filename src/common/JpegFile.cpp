/*
 * Writes and reads JPEG pictures through libjpeg, passing rows directly between the library and
 * the bitmap's memory. SaveJpeg and LoadJpeg own the file, the bitmap and the error record;
 * Compress and Decompress make the library calls and turn a fatal library error into a false
 * answer, which the owners report as an exception after closing the file. Loading fills a separate
 * bitmap, so the caller's picture is replaced only on success.
 */
#include "common/JpegFile.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace marvo {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. It jumps back to the
// function that started the work; nothing with a destructor lives between the two.
struct TJpegError {
  // Must stay the first member: JumpBack casts the library's pointer to this manager back to the
  // whole TJpegError.
  jpeg_error_mgr Manager;
  std::jmp_buf Return;
  char Message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump, while the library object still holds the error's
// details.
void JumpBack(j_common_ptr info) {
  auto *error = reinterpret_cast<TJpegError *>(info->err);
  (*info->err->format_message)(info, error->Message);
  std::longjmp(error->Return, 1);
}

// The compression itself; returns false with the library's message in `error`.
bool Compress(const TBitmap &bitmap, FILE *file, int quality, TJpegError &error) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&error.Manager);
  // Replaces the library's default handler, which would end the process.
  error.Manager.error_exit = JumpBack;
  // Answers 0 when set and nonzero after JumpBack. It stands before the library object is created,
  // so an error during creation also has a place to return to.
  if (setjmp(error.Return)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = 3;
  // Matches the bitmap's byte order, so no row needs converting first. It must be set before
  // jpeg_set_defaults, which derives its settings from the input colour space.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The decompression into a bitmap already sized by the header; returns false with the message.
bool Decompress(FILE *file, TBitmap &bitmap, TJpegError &error) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JumpBack;
  if (setjmp(error.Return)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Set between reading the header, which chooses a default output colour space, and starting the
  // decompression, which uses it.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  // The output size is settled once decompression has started; the rows written below need the
  // buffer in place.
  bitmap.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = bitmap.ScanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::runtime_error Failure(const std::string &what, const std::string &path, const std::string &reason) {
  return std::runtime_error(what + " " + path + ": " + reason);
}

}  // namespace

void SaveJpeg(const TBitmap &bitmap, const std::string &path, int quality) {
  if (bitmap.Empty()) throw Failure("Cannot write", path, "the picture is empty");
  const std::string partial = path + ".part";
  FILE *file = std::fopen(partial.c_str(), "wb");
  if (!file) throw Failure("Cannot write", path, std::strerror(errno));
  TJpegError error{};
  const bool written = Compress(bitmap, file, std::clamp(quality, 1, 100), error);
  // Flushing first makes failures of buffered writes visible to the test.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  // Kept because fclose may overwrite errno.
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  // The rename is tried only when every earlier step succeeded, so an incomplete picture never
  // takes the final name.
  if (!written || !flushed || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    // A compression failure has the library's own message; when only the rename failed, errno is
    // still current.
    const std::string reason =
        !written ? error.Message : std::strerror(written && flushed && closed ? errno : savedErrno);
    std::remove(partial.c_str());
    throw Failure("Cannot write", path, reason);
  }
}

void LoadJpeg(const std::string &path, TBitmap &bitmap) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) throw Failure("Cannot read", path, std::strerror(errno));
  TJpegError error{};
  TBitmap read;
  const bool ok = Decompress(file, read, error);
  std::fclose(file);
  if (!ok) throw Failure("Cannot read", path, error.Message);
  bitmap = std::move(read);
}

}  // namespace marvo
