#pragma once
// The emulated PC the analyser runs on: screen with text layer and pen, timer, keyboard, mouse
// driver, conventional memory and I/O ports, all served by one host.
#include <functional>

#include "platform/conventional_memory.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/mouse_driver.h"
#include "platform/pen.h"
#include "platform/ports/port_bus.h"
#include "platform/screen.h"
#include "platform/text_console.h"
#include "platform/timer.h"

class Machine {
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
  LineInput lineInput{console, keyboard};  // the line and read position of the line input
  MouseDriver mouse{host};
  ConventionalMemory memory;
  PortBus ports{host};

  // Keys the platform answers itself, as the BIOS did with Print Screen: they never reach the
  // keyboard buffer. Print Screen writes the picture as PNG; F12 runs whatever the program
  // installed here (the capture as VCD).
  std::function<void()> onF12;
  // Called by the host for every key; returns true when the platform answered it.
  bool HandleSystemKey(const Key& key);
  // Writes the screen (without the pointer) as lpt-YYYYMMDD-HHMMSS.png in the current directory.
  void PrintScreen();

  // Masking of maskable interrupts around the sampling loop: no host service while disabled.
  bool interruptsEnabled = true;
};
