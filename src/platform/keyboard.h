#pragma once
// The BIOS keyboard buffer: keys as (character code, scan code); typed text arrives mapped to CP437.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class Host;

// PC scan codes of the keys the program and the platform care about.
namespace ScanCode {
constexpr uint8_t kEscape = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kLeft = 0x4B,
                  kRight = 0x4D, kUp = 0x48, kDown = 0x50, kHome = 0x47, kEnd = 0x4F, kDelete = 0x53,
                  kF12 = 0x86, kPrintScreen = 0x37;
}

struct Key {
  uint8_t code;  // character code, 0 for keys without one
  uint8_t scan;  // PC scan code
};

class Keyboard {
 public:
  explicit Keyboard(Host& host) : host_(host) {}

  // Host side.
  void Push(Key key);
  void PushText(std::string_view utf8);  // each character as a key with its CP437 code

  // Program side. Each of these serves the host first.
  bool KeyWaiting();
  // Takes one key: a one-character text, or two characters (code 0 and the scan code); "" if none.
  std::string ReadKey();
  // Waits for a key (sleeping, serving the host) and takes it.
  Key WaitKey();
  size_t Pending() const { return buffer_.size(); }
  // Takes the first waiting key with this character code, if there is one; the other keys stay
  // waiting in their order. No host service.
  bool TakeKeyWithCode(uint8_t code);

 private:
  Host& host_;
  std::deque<Key> buffer_;
};
