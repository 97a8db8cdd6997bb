// The loudspeaker tone: its samples, and a beep where SDL has no usable audio device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sdl_beeper.h"
#include "support/temp_directory.h"

namespace {
TEST(SquareTone, HasTheLengthAndPitchAsked) {
  const auto tone = SquareTone(1000.0, 0.1, 44100);
  ASSERT_EQ(tone.size(), 4410u);
  int changes = 0;
  for (size_t i = 1; i < tone.size(); ++i) {
    EXPECT_EQ(std::abs(tone[i]), std::abs(tone[0]));
    if ((tone[i] > 0) != (tone[i - 1] > 0)) ++changes;
  }
  EXPECT_GT(tone[0], 0);
  EXPECT_EQ(changes, 199);  // 100 periods, two changes each, but the first half-wave has no start edge
}

TEST(SdlBeeper, OpensTheDeviceAtTheFirstBeepAndIsSilentWithoutOne) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    SdlBeeper beeper;
    EXPECT_FALSE(beeper.Open());  // nothing opened before a beep
    beeper.Beep(880.0, 0.05);
    EXPECT_TRUE(beeper.Open()) << SDL_GetError();
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlBeeper silent;
  silent.Beep(880.0, 0.05);
  EXPECT_FALSE(silent.Open());
  unsetenv("SDL_AUDIODRIVER");
}
TEST(SdlBeeper, WithoutASoundCardTheBeepIsSkippedAndTheTerminalHearsNothing) {
  // ALSA with a card that is not there: on opening, the library prints a page of its errors.
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("ALSA_CARD", "lptanalyzer_no_such_card", 1);
  unsetenv("LPTANALYZER_DEBUG");
  TempDirectory dir;
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int capture = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(capture, STDERR_FILENO);
  close(capture);
  {
    SdlBeeper beeper;
    beeper.Beep(880.0, 0.05);
    EXPECT_FALSE(beeper.Open());
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  const std::vector<uint8_t> said = ReadWholeFile("stderr.txt");
  EXPECT_EQ(std::string(said.begin(), said.end()), "");
  unsetenv("ALSA_CARD");
  unsetenv("SDL_AUDIODRIVER");
}
}  // namespace
