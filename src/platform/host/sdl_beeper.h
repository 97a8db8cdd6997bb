#pragma once
// The PC loudspeaker through SDL audio: a square tone of the given pitch and length. The audio
// device is opened at the first beep (most runs never beep), and where none can be opened the
// beep is silent: a missing sound card never stops the program.
#include <SDL.h>

class SdlBeeper {
 public:
  SdlBeeper() = default;
  ~SdlBeeper() { Close(); }
  SdlBeeper(const SdlBeeper&) = delete;
  SdlBeeper& operator=(const SdlBeeper&) = delete;

  void Beep(double hertz, double seconds);
  void Close();
  bool Open() const { return device_ != 0; }

 private:
  bool TryOpen();
  SDL_AudioDeviceID device_ = 0;
  bool triedOpen_ = false;
  int rate_ = 0;
};
