#pragma once
// The emulated PC the analyser runs on: screen with text layer and pen, timer, keyboard, mouse
// driver, conventional memory and I/O ports, all served by one host.
#include <atomic>
#include <functional>

#include "pc/conventional_memory.h"
#include "host/host.h"
#include "pc/keyboard.h"
#include "pc/mouse_driver.h"
#include "pc/pen.h"
#include "pc/port_bus.h"
#include "host/screen.h"
#include "pc/text_console.h"
#include "pc/timer.h"
#include "ports/step_runner.h"

class Machine : public HostClient {
 public:
  explicit Machine(Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host;
  Screen screen;
  Pen pen{screen};
  Timer timer{host};
  TextConsole console{screen, pen, timer};
  Keyboard keyboard{host};
  MouseDriver mouse{host};
  ConventionalMemory memory;
  PortBus ports{host};

  // Keys the platform answers itself, as the BIOS did with Print Screen: they never reach the
  // keyboard buffer. Print Screen writes the picture as PNG; F12 runs whatever the program
  // installed here (the capture as VCD).
  std::function<void()> onF12;
  // Called by the host for every key; returns true when the platform answered it.
  bool HandleSystemKey(const Key& key);

  // What the host delivers and shows: keys (the system keys answered here), text, the mouse, the
  // picture and the driver's pointer.
  void KeyPressed(Key key) override;
  void TextTyped(std::string_view utf8) override { keyboard.PushText(utf8); }
  void PointerMoved(int x, int y) override { mouse.HostMove(x, y); }
  void ButtonChanged(uint16_t buttonMask, bool down) override { mouse.HostButton(buttonMask, down); }
  Screen& Picture() override { return screen; }
  PointerState Pointer() const override { return {mouse.PointerShown(), mouse.X(), mouse.Y()}; }
  // Writes the screen (without the pointer) as a new lpt-YYYYMMDD-HHMMSS.png (numbered when that
  // name is taken) in the current directory; the host's notice tells the outcome.
  void PrintScreen();

  // Masking of maskable interrupts around the sampling loop: no host service while disabled. Set
  // by the sampling half, which may run on another thread than the one that looks at it.
  std::atomic<bool> interruptsEnabled{true};

  // Where the sampling loop runs: on the caller's thread unless the program gives it the threads
  // that read the port (ports/sampling_threads.h).
  InlineStepRunner inlineSampling{host};
  StepRunner* sampling = &inlineSampling;
};
