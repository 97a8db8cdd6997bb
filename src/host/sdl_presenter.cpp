/*
 * Brings the 640 x 480 picture into the window surface, redrawing the changed rows, or all of them
 * when the surface is new. Collect compares the screen with a copy of what it last took and flags
 * the rows that differ; Present draws the flagged rows from that copy, lays the pointer over them,
 * clears the flags and hands the result to SDL. A change on the screen therefore shows only after
 * a Collect. Layout sets the scale and offsets that both the drawing and WindowToScreen use.
 */
#include "host/sdl_presenter.h"

#include <algorithm>
#include <cstring>

#include "host/pointer_arrow.h"

namespace {
// Stores one pixel of `bytes` bytes (the surface's format) at p.
inline void PutPixel(uint8_t* p, int bytes, uint32_t pixel) {
  switch (bytes) {
    case 4: std::memcpy(p, &pixel, 4); break;
    case 2: {
      const auto v = static_cast<uint16_t>(pixel);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3:  // SDL keeps 24-bit pixels as the low three bytes in memory order
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
      p[2] = static_cast<uint8_t>(pixel >> 16);
      break;
    default: *p = static_cast<uint8_t>(pixel); break;
  }
}
// One row of palette indices as 32-bit pixels, each repeated `scale` times.
template <int kScale>
void ExpandRow32(const uint8_t* src, const uint32_t* lut, uint8_t* out) {
  // Built in a local array and copied as bytes, since out carries no promise of 32-bit alignment.
  uint32_t pixels[kScale * kScreenWidth];
  for (int x = 0; x < kScreenWidth; ++x) {
    const uint32_t v = lut[src[x]];
    for (int k = 0; k < kScale; ++k) pixels[x * kScale + k] = v;
  }
  std::memcpy(out, pixels, sizeof pixels);
}

// Serves factors above 4, which a large full screen can give: 3840 x 2400 takes min(6, 5) = 5.
void ExpandRow32(const uint8_t* src, const uint32_t* lut, uint8_t* out, int scale) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const uint32_t v = lut[src[x]];
    for (int k = 0; k < scale; ++k, out += 4) std::memcpy(out, &v, 4);
  }
}
}  // namespace

void SdlPresenter::MarkRows(int y0, int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, kScreenHeight - 1);
  for (int y = y0; y <= y1; ++y) {
    // A row is counted once however often it is marked, so pendingCount_ stays the number of flags
    // set and zero means nothing to draw.
    if (!pending_[y]) {
      pending_[y] = true;
      ++pendingCount_;
    }
  }
}

void SdlPresenter::MarkPointerRows(const PointerState& p) {
  if (p.shown) MarkRows(p.y, p.y + kArrowHeight - 1);
}

void SdlPresenter::Collect(Screen& screen, const PointerState& pointer) {
  int y0, y1;
  if (screen.TakeChangedRows(y0, y1)) {
    // TakeChangedRows has already cleared the screen's record, so the change must be kept here.
    // Looking at the palette only now is enough, because the screen marks all rows whenever it
    // sets an entry.
    bool paletteChanged = !everCollected_;
    for (int i = 0; i < 16 && !paletteChanged; ++i) paletteChanged = screen.PaletteEntry(i) != shownPalette_[i];
    if (paletteChanged) {
      // A new palette recolours every pixel, so every row is presented.
      for (int i = 0; i < 16; ++i) shownPalette_[i] = screen.PaletteEntry(i);
      std::memcpy(shown_.data(), screen.Data(), shown_.size());
      MarkRows(0, kScreenHeight - 1);
      everCollected_ = true;
    } else {
      // The band spans everything between the first and last change, so untouched rows, or rows
      // redrawn with the same pixels, are sorted out by comparison.
      for (int y = y0; y <= y1; ++y) {
        uint8_t* shownRow = &shown_[static_cast<size_t>(y) * kScreenWidth];
        if (std::memcmp(shownRow, screen.Row(y), kScreenWidth) != 0) {
          std::memcpy(shownRow, screen.Row(y), kScreenWidth);
          MarkRows(y, y);
        }
      }
    }
  }
  if (!(pointer == pointer_)) {
    MarkPointerRows(pointer_);  // where it was: the picture comes back
    MarkPointerRows(pointer);   // where it is now
    pointer_ = pointer;
  }
}

void SdlPresenter::Layout(SDL_Surface* surface) {
  surface_ = surface;
  surfaceW_ = surface->w;
  surfaceH_ = surface->h;
  // The surface can be larger than the window really is; once the visible size is known, the
  // smaller of the two counts.
  const int w = visibleW_ > 0 ? std::min(surface->w, visibleW_) : surface->w;
  const int h = visibleH_ > 0 ? std::min(surface->h, visibleH_) : surface->h;
  // At 1920 x 1080 the factor is min(3, 2) = 2, which leaves offsets of 320 and 60. Below 640 x
  // 480 the factor stays 1 and an offset turns negative.
  scale_ = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
  offsetX_ = (w - kScreenWidth * scale_) / 2;
  offsetY_ = (h - kScreenHeight * scale_) / 2;
  // Holds one scaled line, so it has to follow each change of scale or pixel size.
  line_.assign(static_cast<size_t>(kScreenWidth) * scale_ * surface->format->BytesPerPixel, 0);
}

void SdlPresenter::WindowToScreen(int wx, int wy, int& x, int& y) const {
  // Floor division, so that the border left of or above the picture clamps to 0.
  auto toScreen = [this](int w, int offset, int limit) {
    // With offset 320 and scale 2, window column 325 gives 5 / 2 = 2.
    const int d = w - offset;
    const int s = d >= 0 ? d / scale_ : -1;
    return std::clamp(s, 0, limit - 1);
  };
  x = toScreen(wx, offsetX_, kScreenWidth);
  y = toScreen(wy, offsetY_, kScreenHeight);
}

void SdlPresenter::Fill(SDL_Surface* surface, int x, int y, int w, int h, uint32_t pixel) {
  const int bytes = surface->format->BytesPerPixel;
  const int x0 = std::max(x, 0), x1 = std::min(x + w, surface->w);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, surface->h);
  for (int row = y0; row < y1; ++row) {
    auto* p = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(row) * surface->pitch;
    for (int col = x0; col < x1; ++col) PutPixel(p + col * bytes, bytes, pixel);
  }
}

void SdlPresenter::DrawRow(SDL_Surface* surface, int y) {
  const int bytes = surface->format->BytesPerPixel;
  const uint32_t* lut = lut_;
  // One scaled line, then copied to each of its `scale_` surface rows.
  const uint8_t* src = &shown_[static_cast<size_t>(y) * kScreenWidth];
  uint8_t* out = line_.data();
  if (bytes == 4) {  // the usual 32-bit surface: whole pixels, the factor known to the compiler
    switch (scale_) {
      case 1: ExpandRow32<1>(src, lut, out); break;
      case 2: ExpandRow32<2>(src, lut, out); break;
      case 3: ExpandRow32<3>(src, lut, out); break;
      case 4: ExpandRow32<4>(src, lut, out); break;
      default: ExpandRow32(src, lut, out, scale_); break;
    }
  } else {
    for (int x = 0; x < kScreenWidth; ++x) {
      for (int k = 0; k < scale_; ++k, out += bytes) PutPixel(out, bytes, lut[src[x]]);
    }
  }
  // Clipped to the surface, should the window manager have made it smaller than asked for.
  const int firstCol = std::max(0, -offsetX_);
  // Columns count from the picture's left edge. A surface 600 wide has offset -20, so columns 20
  // to 619 are copied.
  const int lastCol = std::min(kScreenWidth * scale_, surface->w - offsetX_);
  if (lastCol <= firstCol) return;
  for (int k = 0; k < scale_; ++k) {
    const int row = offsetY_ + y * scale_ + k;
    if (row < 0 || row >= surface->h) continue;
    auto* dst = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(row) * surface->pitch +
                (offsetX_ + firstCol) * bytes;
    std::memcpy(dst, line_.data() + firstCol * bytes, static_cast<size_t>(lastCol - firstCol) * bytes);
  }
}

void SdlPresenter::DrawPointer(SDL_Surface* surface, int y0, int y1) {
  if (!pointer_.shown) return;
  const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
  const uint32_t white = SDL_MapRGB(surface->format, 255, 255, 255);
  for (int j = 0; j < kArrowHeight; ++j) {
    const int y = pointer_.y + j;
    // Only rows just redrawn get the arrow; y0 and y1 are screen rows, not surface rows.
    if (y < y0 || y > y1) continue;
    const auto row = kArrowRows[j];
    for (int i = 0; i < static_cast<int>(row.size()); ++i) {
      const int x = pointer_.x + i;
      if (x >= kScreenWidth || (row[i] != 'B' && row[i] != 'W')) continue;
      Fill(surface, offsetX_ + x * scale_, offsetY_ + y * scale_, scale_, scale_, row[i] == 'B' ? black : white);
    }
  }
}

bool SdlPresenter::Present() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  // On a new, resized or lost surface nothing drawn earlier can be relied on, so the layout, the
  // black border and all rows are done again.
  const bool fresh = surfaceLost_ || surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_;
  if (!fresh && pendingCount_ == 0) return false;
  // Nothing has been changed up to here, so after a failed lock the flags still stand for the next
  // call.
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  if (fresh) {
    Layout(surface);
    Fill(surface, 0, 0, surface->w, surface->h, SDL_MapRGB(surface->format, 0, 0, 0));
    MarkRows(0, kScreenHeight - 1);
  }
  // The colours depend on the surface's pixel format as well as the palette, so they are mapped
  // anew before drawing.
  for (int i = 0; i < 16; ++i) {
    lut_[i] = SDL_MapRGB(surface->format, shownPalette_[i].r, shownPalette_[i].g, shownPalette_[i].b);
  }

  std::vector<SDL_Rect> rects;
  for (int y = 0; y < kScreenHeight;) {
    if (!pending_[y]) {
      ++y;
      continue;
    }
    const int first = y;
    while (y < kScreenHeight && pending_[y]) {
      DrawRow(surface, y);
      pending_[y] = false;
      ++y;
    }
    // The arrow goes on after its whole run of rows, or the rows drawn later would cover it.
    DrawPointer(surface, first, y - 1);
    // Neighbouring rows share one rectangle: rows 10 to 12 at scale 2 and offset 60 give y = 80
    // and height 6.
    rects.push_back(SDL_Rect{offsetX_, offsetY_ + first * scale_, kScreenWidth * scale_, (y - first) * scale_});
  }
  pendingCount_ = 0;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

  // The border lies outside the row rectangles, so a fresh surface is sent whole.
  if (fresh) {
    surfaceLost_ = false;
    return SDL_UpdateWindowSurface(window_) == 0;
  }
  // Rectangles must lie inside the surface.
  for (SDL_Rect& r : rects) {
    SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_IntersectRect(&r, &whole, &r);
  }
  return SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) == 0;
}
