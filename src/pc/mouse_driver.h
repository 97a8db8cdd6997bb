#pragma once
// The mouse driver (INT 33h functions 0..3): pointer position in screen pixels, buttons, and the
// show/hide counter (hidden after a reset; each hide needs its show).
#include <cstdint>

class Host;

class MouseDriver {
 public:
  explicit MouseDriver(Host& host) : host_(host) {}

  // Function 0: 0xFFFF when a mouse is usable (pointer centred and hidden), 0 otherwise.
  uint16_t Reset();
  void ShowPointer();  // function 1
  void HidePointer();  // function 2
  // Function 3: buttons (bit 0 left, bit 1 right, bit 2 middle), x 0..639, y 0..479. A press that
  // began since the previous call is reported once, at its position, even if already released.
  void GetPointer(uint16_t& buttons, uint16_t& x, uint16_t& y);

  bool PointerShown() const { return installed_ && showCounter_ == 0; }
  // A press that function 3 has not reported yet (no host service; the press stays for it).
  bool PressPending() const { return pressLatched_; }
  int X() const { return x_; }
  int Y() const { return y_; }

  // Host side: positions are clamped to the screen.
  void HostMove(int x, int y);
  void HostButton(uint16_t buttonMask, bool down);

 private:
  Host& host_;
  bool installed_ = false;
  int showCounter_ = -1;
  int x_ = 320, y_ = 240;
  uint16_t buttons_ = 0;
  bool pressLatched_ = false;
  uint16_t latchedButtons_ = 0;
  int latchedX_ = 0, latchedY_ = 0;
};
