// Draws the program's menu icon, a monitor showing four logic traces, as an RGBA PNG of the given
// size. The picture is described once in unit coordinates (0..1 across, 0..1 down) and sampled
// 8 x 8 times per pixel, so every size of the hicolor theme comes out of the same drawing with
// smooth edges and no source bitmap to keep in step.
// Usage: lpt_icon_gen SIZE OUT.png
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;  // 0..1, straight alpha
};

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kCaseEdge{0.29, 0.31, 0.34, 1};
constexpr Rgba kCase{0.78, 0.79, 0.76, 1};
constexpr Rgba kScreen{0.04, 0.05, 0.09, 1};
constexpr Rgba kGrid{0.16, 0.20, 0.30, 1};
// The program's own channel colours, bit 4 at the top: blue, green, cyan, red (the bright EGA
// shades, which stay visible on the dark screen at 48 pixels).
constexpr std::array<Rgba, 4> kChannel{{{0.33, 0.33, 1.00, 1},
                                        {0.33, 1.00, 0.33, 1},
                                        {0.33, 1.00, 1.00, 1},
                                        {1.00, 0.33, 0.33, 1}}};

struct Box {
  double x0, y0, x1, y1, radius;
  bool Contains(double x, double y) const {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // Inside the corner squares only the quarter circles count.
    const double cx = std::clamp(x, x0 + radius, x1 - radius);
    const double cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  }
};

// Monitor: case, screen, neck and foot.
constexpr Box kCaseOuter{0.04, 0.08, 0.96, 0.80, 0.07};
constexpr Box kCaseInner{0.06, 0.10, 0.94, 0.78, 0.055};
constexpr Box kScreenArea{0.11, 0.15, 0.89, 0.73, 0.025};
constexpr Box kNeck{0.42, 0.79, 0.58, 0.87, 0.0};
constexpr Box kFoot{0.25, 0.86, 0.75, 0.93, 0.03};

// Each trace: the level at the left edge of the screen and the x positions where it changes,
// shaped like the signal generator's burst: serial frames, a clock, short pulses, a frame.
struct Trace {
  bool startsHigh;
  std::vector<double> edges;
};
const std::array<Trace, 4> kTraces{{
    {true, {0.20, 0.26, 0.32, 0.42, 0.48, 0.52, 0.62, 0.70, 0.74}},
    {false, {0.20, 0.27, 0.34, 0.41, 0.48, 0.55, 0.62, 0.69}},
    {true, {0.44, 0.48, 0.76, 0.80}},
    {false, {0.17, 0.82}},
}};

class Drawing {
 public:
  explicit Drawing(int size) : size_(size) {
    // At small sizes a stroke of a fixed fraction would fall below a pixel and blur away.
    stroke_ = std::max(0.024, 1.6 / size);
  }

  // The colour of the picture at one point; later layers cover earlier ones.
  Rgba At(double x, double y) const {
    if (kScreenArea.Contains(x, y)) return ScreenAt(x, y);
    if (kCaseInner.Contains(x, y)) return kCase;
    if (kCaseOuter.Contains(x, y)) return kCaseEdge;
    if (kNeck.Contains(x, y) || kFoot.Contains(x, y)) return kCaseEdge;
    return kTransparent;
  }

 private:
  Rgba ScreenAt(double x, double y) const {
    const double left = kScreenArea.x0 + 0.04, right = kScreenArea.x1 - 0.04;
    const double top = kScreenArea.y0 + 0.05, bottom = kScreenArea.y1 - 0.04;
    const double band = (bottom - top) / 4;
    const double swing = band * 0.55;  // high level to low level
    const double half = stroke_ / 2;
    for (int c = 0; c < 4; ++c) {
      const double low = top + band * c + (band + swing) / 2;
      const double high = low - swing;
      if (y < high - half || y > low + half || x < left - half || x > right + half) continue;
      const Trace& t = kTraces[c];
      const double u = (x - left) / (right - left);  // position along the trace, 0..1
      // Level of the segment under x, and whether x is on one of the vertical edges.
      bool level = t.startsHigh;
      for (double e : t.edges) {
        const double ex = left + e * (right - left);
        if (std::abs(x - ex) <= half) return kChannel[c];
        if (u >= e) level = !level;
      }
      const double levelY = level ? high : low;
      if (std::abs(y - levelY) <= half) return kChannel[c];
    }
    // A dotted division grid, as on an oscilloscope: five columns, four rows.
    const double gridHalf = std::max(0.004, 0.5 / size_);
    for (int i = 1; i < 5; ++i) {
      const double gx = kScreenArea.x0 + (kScreenArea.x1 - kScreenArea.x0) * i / 5;
      if (std::abs(x - gx) <= gridHalf && std::fmod(y * 40, 1.0) < 0.5) return kGrid;
    }
    for (int i = 1; i < 4; ++i) {
      const double gy = kScreenArea.y0 + (kScreenArea.y1 - kScreenArea.y0) * i / 4;
      if (std::abs(y - gy) <= gridHalf && std::fmod(x * 40, 1.0) < 0.5) return kGrid;
    }
    return kScreen;
  }

  int size_;
  double stroke_;
};

// Averages 8 x 8 samples per pixel, weighting colour by alpha so that edges against the
// transparent background do not darken.
std::vector<uint8_t> Render(int size) {
  constexpr int kSub = 8;
  const Drawing drawing(size);
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const Rgba c = drawing.At((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      uint8_t* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
      const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      out[0] = a > 0 ? byte(r / a) : 0;
      out[1] = a > 0 ? byte(g / a) : 0;
      out[2] = a > 0 ? byte(b / a) : 0;
      out[3] = byte(a / (kSub * kSub));
    }
  }
  return pixels;
}

// No time chunk: the same drawing gives the same bytes, so the package builds reproducibly.
bool WritePng(const char* path, int size, const std::vector<uint8_t>& pixels) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, &pixels[static_cast<size_t>(y) * size * 4]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUT.png\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "%s: size %s is not 16..1024\n", argv[0], argv[1]);
    return 2;
  }
  if (!WritePng(argv[2], size, Render(size))) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
