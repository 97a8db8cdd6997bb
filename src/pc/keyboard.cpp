/*
 * Queues keys in arrival order: the host appends at the back, and the reading calls serve the host
 * first, so a key delivered during that service is found by the same call.
 */
#include "pc/keyboard.h"

#include "core/cp437.h"
#include "host/host.h"

void Keyboard::Push(Key key) { buffer_.push_back(key); }

void Keyboard::PushText(std::string_view utf8) {
  for (const char c : Utf8ToCp437(utf8)) buffer_.push_back(Key{static_cast<uint8_t>(c), 0});
}

bool Keyboard::KeyWaiting() {
  host_.Service();
  return !buffer_.empty();
}

std::string Keyboard::ReadKey() {
  host_.Service();
  if (buffer_.empty()) return {};
  const Key key = buffer_.front();
  buffer_.pop_front();
  if (key.code != 0) return std::string(1, static_cast<char>(key.code));
  // Scan code 0x3B gives the two characters 0 and 0x3B; the length tells them from a plain
  // character.
  return std::string{'\0', static_cast<char>(key.scan)};
}

bool Keyboard::TakeKeyWithCode(uint8_t code) {
  for (auto it = buffer_.begin(); it != buffer_.end(); ++it) {
    if (it->code == code) {
      // Erasing invalidates the iterator, so the search must end here.
      buffer_.erase(it);
      return true;
    }
  }
  return false;
}

Key Keyboard::WaitKey() {
  for (;;) {
    host_.Service();
    if (!buffer_.empty()) {
      const Key key = buffer_.front();
      buffer_.pop_front();
      return key;
    }
    // After one second without input the loop serves the host again.
    host_.SleepUntilNs(host_.NowNs() + 1000000000);  // input ends the sleep at once
  }
}

bool Keyboard::TakeAllKeysFinding(uint8_t code) {
  bool found = false;
  for (const Key& key : buffer_) found = found || key.code == code;
  buffer_.clear();
  return found;
}
