#include "pc/mouse_driver.h"

#include <algorithm>

#include "host/host.h"
#include "host/screen.h"

uint16_t MouseDriver::Reset() {
  host_.Service();
  installed_ = host_.MousePresent();
  if (!installed_) return 0;
  showCounter_ = -1;
  pressLatched_ = false;
  return 0xFFFF;
}

void MouseDriver::ShowPointer() {
  if (showCounter_ < 0) ++showCounter_;
}

void MouseDriver::HidePointer() { --showCounter_; }

void MouseDriver::GetPointer(uint16_t& buttons, uint16_t& x, uint16_t& y) {
  host_.Service();
  if (pressLatched_) {
    pressLatched_ = false;
    buttons = latchedButtons_;
    x = static_cast<uint16_t>(latchedX_);
    y = static_cast<uint16_t>(latchedY_);
    return;
  }
  buttons = buttons_;
  x = static_cast<uint16_t>(x_);
  y = static_cast<uint16_t>(y_);
}

void MouseDriver::HostMove(int x, int y) {
  x_ = std::clamp(x, 0, kScreenWidth - 1);
  y_ = std::clamp(y, 0, kScreenHeight - 1);
}

void MouseDriver::HostButton(uint16_t buttonMask, bool down) {
  if (down) {
    // The first press since the last read is kept with its position, so a click shorter than one
    // poll is still seen; buttons already held count too, and later presses before that read add theirs.
    if (!pressLatched_) {
      pressLatched_ = true;
      latchedButtons_ = buttons_;
      latchedX_ = x_;
      latchedY_ = y_;
    }
    latchedButtons_ |= buttonMask;
    buttons_ |= buttonMask;
  } else {
    buttons_ &= static_cast<uint16_t>(~buttonMask);
  }
}
