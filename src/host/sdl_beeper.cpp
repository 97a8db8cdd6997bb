#include "host/sdl_beeper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/quiet_stderr.h"

namespace {
constexpr double kLongestBeepSeconds = 10.0;  // the speaker stays on no longer than this
constexpr int16_t kAmplitude = 6000;
}  // namespace

std::vector<int16_t> SquareTone(double hertz, double seconds, int rate) {
  const auto count = static_cast<size_t>(std::lround(seconds * rate));
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const double phase = std::fmod(static_cast<double>(i) * hertz / rate, 1.0);
    samples[i] = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
  }
  return samples;
}

bool SdlBeeper::TryOpen() {
  triedOpen_ = true;
  // Without a sound card the audio library (ALSA) prints a page of its own errors on opening;
  // the beep is simply skipped, as it is where no device is listed at all.
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (SDL_GetNumAudioDevices(0) == 0) {  // -1 means "cannot tell": the default device is tried
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device's format
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  rate_ = have.freq;
  return true;
}

void SdlBeeper::Beep(double hertz, double seconds) {
  if (!(hertz > 0.0) || !(seconds > 0.0)) return;
  if (!triedOpen_) TryOpen();
  if (device_ == 0) return;
  const std::vector<int16_t> samples = SquareTone(hertz, std::min(seconds, kLongestBeepSeconds), rate_);
  // A new tone replaces what is still sounding, like reprogramming the speaker.
  SDL_ClearQueuedAudio(device_);
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
  SDL_PauseAudioDevice(device_, 0);
}

void SdlBeeper::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}
