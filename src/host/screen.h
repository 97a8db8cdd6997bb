#pragma once
// The 640 x 480, 16-colour graphics screen: a framebuffer of palette indices and the palette.
#include <array>
#include <cstdint>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

class Screen {
 public:
  Screen();

  uint8_t Pixel(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
  // Sets one pixel; positions off the screen are ignored.
  void SetPixel(int x, int y, uint8_t colour) {
    if (static_cast<unsigned>(x) >= kScreenWidth || static_cast<unsigned>(y) >= kScreenHeight) return;
    pixels_[y * kScreenWidth + x] = colour & 15;
    MarkRows(y, y);
  }
  uint8_t* Row(int y) { return &pixels_[y * kScreenWidth]; }
  const uint8_t* Row(int y) const { return &pixels_[y * kScreenWidth]; }
  const uint8_t* Data() const { return pixels_.data(); }
  void Fill(uint8_t colour);

  // Palette: the standard EGA/VGA 16 colours; entry 0 can be set to any of the 64 EGA colours.
  Rgb PaletteEntry(int index) const { return palette_[index & 15]; }
  void SetBackground(uint8_t egaColour);  // entry 0 := EGA colour value (rgbRGB, 0..63)
  void ResetPalette();
  static Rgb EgaColour(uint8_t value);    // a 6-bit EGA colour value as RGB

  // Change tracking for the host: the band of rows changed since the last TakeChangedRows.
  void MarkRows(int y0, int y1) {
    if (y0 < dirtyTop_) dirtyTop_ = y0;
    if (y1 > dirtyBottom_) dirtyBottom_ = y1;
  }
  void MarkAll() { MarkRows(0, kScreenHeight - 1); }
  // True when something changed; y0..y1 is the band of changed rows. Clears the record.
  bool TakeChangedRows(int& y0, int& y1);

 private:
  std::array<uint8_t, kScreenWidth * kScreenHeight> pixels_{};
  std::array<Rgb, 16> palette_{};
  int dirtyTop_ = 0, dirtyBottom_ = kScreenHeight - 1;
};
