#pragma once
// Turns the palette-index framebuffer into window pixels: through the window surface only, scaled
// by the largest whole factor that fits the window and centred (black borders in full screen),
// only the rows whose pixels or pointer changed, the pointer drawn over the picture but never into
// the framebuffer.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/screen.h"


class SdlPresenter {
 public:
  explicit SdlPresenter(SDL_Window* window) : window_(window) {}

  // Takes the screen's changed rows and the pointer; rows whose pixels really differ from what the
  // window shows, and the rows the pointer leaves or enters, become pending.
  void Collect(Screen& screen, const PointerState& pointer);
  bool Pending() const { return pendingCount_ > 0; }
  // Draws the pending rows into the window surface and updates just those. False when nothing was
  // pending or the window has no surface.
  bool Present();
  // The window surface is new or its content lost (size change, full screen, expose): all again.
  void SurfaceLost() {
    surfaceLost_ = true;
    MarkRows(0, kScreenHeight - 1);
  }

  // The part of the surface that the window really shows, from its top-left corner (0: all of it;
  // see host/sdl_window_system.h): the picture is scaled to fit it and centred in it.
  void SetVisibleSize(int width, int height) {
    visibleW_ = width;
    visibleH_ = height;
    SurfaceLost();
  }

  // Window coordinates -> screen pixel, clamped to the screen.
  void WindowToScreen(int wx, int wy, int& x, int& y) const;
  int DrawScale() const { return scale_; }

 private:
  void MarkRows(int y0, int y1);
  void MarkPointerRows(const PointerState& p);
  void Layout(SDL_Surface* surface);
  void DrawRow(SDL_Surface* surface, int y);
  void DrawPointer(SDL_Surface* surface, int y0, int y1);
  void Fill(SDL_Surface* surface, int x, int y, int w, int h, uint32_t pixel);

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  bool surfaceLost_ = true;
  int visibleW_ = 0, visibleH_ = 0;
  int scale_ = 1, offsetX_ = 0, offsetY_ = 0;

  // What the window shows (pixels and palette): a dirty row that equals it is not presented again.
  std::array<uint8_t, kScreenWidth * kScreenHeight> shown_{};
  std::array<Rgb, 16> shownPalette_{};
  bool everCollected_ = false;
  PointerState pointer_;  // the pointer to draw (already drawn once nothing is pending)

  std::array<bool, kScreenHeight> pending_{};
  int pendingCount_ = 0;
  uint32_t lut_[16] = {};     // palette index -> pixel of the surface's format
  std::vector<uint8_t> line_;  // one scaled row in the surface's pixel format
};
