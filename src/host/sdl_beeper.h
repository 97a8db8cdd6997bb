#pragma once
// The PC loudspeaker through SDL audio: a square tone of the given pitch and length. The audio
// device is opened at the first beep (most runs never beep), and where none can be opened the
// beep is silent: a missing sound card never stops the program, and leaves the terminal alone.
#include <SDL.h>

#include <cstdint>
#include <vector>

// The tone as 16-bit mono samples at `rate` a second: a square wave, as timer 2 drives the speaker.
std::vector<int16_t> SquareTone(double hertz, double seconds, int rate);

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
