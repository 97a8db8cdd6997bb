#pragma once
// The BIOS keyboard buffer: keys as (character code, scan code); typed text arrives mapped to CP437.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "host/key.h"

class Host;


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
  // Takes every waiting key; true when one of them had this character code. No host service.
  bool TakeAllKeysFinding(uint8_t code);

 private:
  Host& host_;
  std::deque<Key> buffer_;
};
