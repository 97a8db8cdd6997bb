/*
 * Registers the machine with its host and keeps system keys out of the keyboard buffer.
 */
#include "pc/machine.h"

Machine::Machine(Host& h) : host(h) { host.Attach(*this); }

bool Machine::HandleSystemKey(const Key& key) {
  if (key.code == 0 && key.scan == ScanCode::kPrintScreen) {
    PrintScreen();
    return true;
  }
  if (key.code == 0 && key.scan == ScanCode::kF12) {
    // Without a handler F12 is still swallowed.
    if (onF12) onF12();
    return true;
  }
  return false;
}

void Machine::KeyPressed(Key key) {
  if (!HandleSystemKey(key)) keyboard.Push(key);
}
