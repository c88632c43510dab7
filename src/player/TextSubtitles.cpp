/*
 * Holds one libass track and renders it straight into the display picture. Start builds library,
 * renderer and track and puts them in place as a whole; AddEvent feeds dialogue lines into the
 * track, and Draw asks libass for the images due at a time and blends them in one by one. Adding
 * and rendering touch the same track, so both hold FLock throughout. Until Start has succeeded,
 * both do nothing.
 */
#include "player/TextSubtitles.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <ass/ass.h>
}

namespace marvo {

namespace {

struct TLibraryFree {
  void operator()(ASS_Library *library) const { ass_library_done(library); }
};
struct TRendererFree {
  void operator()(ASS_Renderer *renderer) const { ass_renderer_done(renderer); }
};
struct TTrackFree {
  void operator()(ASS_Track *track) const { ass_free_track(track); }
};

// libass tells of every font it looks up; the player's log is for what a user can act on.
void QuietMessages(int, const char *, va_list, void *) {}

uint8_t Mix(uint8_t under, uint8_t over, unsigned alpha) {
  // Adding 127 rounds to the nearest value; alpha 255 gives exactly `over` and 0 exactly `under`.
  // Under 100, over 200 and alpha 128 give 38427 / 255 = 150.
  return static_cast<uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

void BlendImage(TDisplayPicture &picture, const ASS_Image &image) {
  // The colour is RRGGBBAA with AA the transparency; the bitmap is the coverage of each pixel.
  const unsigned red = image.color >> 24;
  const unsigned green = (image.color >> 16) & 0xFF;
  const unsigned blue = (image.color >> 8) & 0xFF;
  // A transparency of 64 gives opacity 191; a coverage of 128 then makes alpha 191 * 128 / 255 =
  // 95.
  const unsigned opacity = 255 - (image.color & 0xFF);
  const int top = std::max(image.dst_y, 0), bottom = std::min(image.dst_y + image.h, picture.Height());
  const int left = std::max(image.dst_x, 0), right = std::min(image.dst_x + image.w, picture.Width());
  for (int y = top; y < bottom; ++y) {
    // Shifted by dst_x so that the picture's column can index it: with dst_x -5, column 0 reads
    // the sixth byte of the bitmap row. The clipping above keeps x inside both bitmap and picture.
    const unsigned char *coverage = image.bitmap + (y - image.dst_y) * image.stride - image.dst_x;
    uint32_t *row = picture.Row(y);
    for (int x = left; x < right; ++x) {
      const unsigned alpha = opacity * coverage[x] / 255;
      if (alpha == 0) continue;
      const uint32_t under = row[x];
      row[x] = TDisplayPicture::Word(Mix(static_cast<uint8_t>(under >> 16), static_cast<uint8_t>(red), alpha),
                                     Mix(static_cast<uint8_t>(under >> 8), static_cast<uint8_t>(green), alpha),
                                     Mix(static_cast<uint8_t>(under), static_cast<uint8_t>(blue), alpha));
    }
  }
}

}  // namespace

struct TTextSubtitles::TImpl {
  // Members are destroyed in reverse order, so the track and the renderer go before the library
  // they were made from.
  std::unique_ptr<ASS_Library, TLibraryFree> Library;
  std::unique_ptr<ASS_Renderer, TRendererFree> Renderer;
  std::unique_ptr<ASS_Track, TTrackFree> Track;
  std::vector<char> Line;  // libass may change the text it is given
};

TTextSubtitles::TTextSubtitles() = default;
TTextSubtitles::~TTextSubtitles() = default;

bool TTextSubtitles::Start(const uint8_t *header, int headerSize) {
  auto impl = std::make_unique<TImpl>();
  impl->Library.reset(ass_library_init());
  if (!impl->Library) return false;
  ass_set_message_cb(impl->Library.get(), QuietMessages, nullptr);
  impl->Renderer.reset(ass_renderer_init(impl->Library.get()));
  if (!impl->Renderer) return false;
  // The system's fonts through fontconfig; a style naming a font that is not installed gets the
  // nearest sans font.
  ass_set_fonts(impl->Renderer.get(), nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
  impl->Track.reset(ass_new_track(impl->Library.get()));
  if (!impl->Track) return false;
  if (header && headerSize > 0) {
    std::vector<char> copy(header, header + headerSize);
    ass_process_codec_private(impl->Track.get(), copy.data(), headerSize);
  }
  // A failure above returns before this point and leaves FImpl as it was. A repeated Start
  // replaces the track together with its lines.
  std::lock_guard<std::mutex> lock(FLock);
  FImpl = std::move(impl);
  return true;
}

bool TTextSubtitles::Started() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FImpl != nullptr;
}

void TTextSubtitles::AddEvent(const char *dialogue, int64_t startMs, int64_t durationMs) {
  if (!dialogue) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (!FImpl) return;
  const size_t length = std::strlen(dialogue);
  // The closing NUL is copied but not counted in the length passed on: "abc" stores 4 bytes and
  // passes 3.
  FImpl->Line.assign(dialogue, dialogue + length + 1);
  ass_process_chunk(FImpl->Track.get(), FImpl->Line.data(), static_cast<int>(length), startMs, durationMs);
}

int TTextSubtitles::EventCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FImpl ? FImpl->Track->n_events : 0;
}

void TTextSubtitles::Draw(TDisplayPicture &picture, int videoWidth, int videoHeight, int64_t timeMs) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FImpl || picture.Empty() || FImpl->Track->n_events == 0) return;
  ass_set_frame_size(FImpl->Renderer.get(), picture.Width(), picture.Height());
  if (videoWidth > 0 && videoHeight > 0) ass_set_storage_size(FImpl->Renderer.get(), videoWidth, videoHeight);
  int changed = 0;
  // The images belong to the renderer and last until its next render call, so the blending stays
  // under FLock. List order is drawing order, with later images over earlier ones.
  for (const ASS_Image *image = ass_render_frame(FImpl->Renderer.get(), FImpl->Track.get(), timeMs, &changed); image;
       image = image->next)
    BlendImage(picture, *image);
}

}  // namespace marvo
