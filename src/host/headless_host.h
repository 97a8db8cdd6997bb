#pragma once
// The host of the tests: the framebuffer stays in memory, the clock moves only when the program
// waits (or the test moves it), and mouse and keys come from a script of timed events.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

// Thrown when a scripted session runs past its deadline without ending: a test failure, not a hang.
struct HeadlessDeadline {
  uint64_t nowNs;
};

class HeadlessHost : public Host {
 public:
  static constexpr uint64_t kMs = 1000000ull;
  static constexpr uint64_t kSecond = 1000000000ull;

  // The clock.
  uint64_t NowNs() override { return nowNs_; }
  void SpinUntilNs(uint64_t t) override;
  void Advance(uint64_t ns) { SpinUntilNs(nowNs_ + ns); }

  // Wall clock = wallStart + elapsed clock time.
  WallTime LocalTime() override;
  WallTime wallStart{2026, 12, 22, 12, 0, 0};

  void Service() override;
  void SleepUntilNs(uint64_t t) override;
  void Beep(double hertz, double seconds) override { beeps.push_back({hertz, seconds, nowNs_}); }
  bool MousePresent() override { return mousePresent; }
  void ShowNotice(std::string utf8Text, bool onTerminal = true) override {
    notices.push_back({std::move(utf8Text), nowNs_, onTerminal});
  }
  void Shutdown() override { shutDown = true; }

  // The script: each action runs (once) on the first service at or after its time.
  void At(uint64_t ns, std::function<void()> action);
  void MoveAt(uint64_t ns, int x, int y);
  void PressAt(uint64_t ns, int x, int y, uint16_t buttons = 1);
  void ReleaseAt(uint64_t ns);
  // A press and release within the same instant: only the driver's latch can see it.
  void ClickAt(uint64_t ns, int x, int y);
  void KeyAt(uint64_t ns, Key key);
  void TypeAt(uint64_t ns, std::string utf8);
  void CloseWindowAt(uint64_t ns);
  bool ScriptDone() const { return script_.empty(); }

  struct BeepRecord {
    double hertz, seconds;
    uint64_t atNs;
  };
  std::vector<BeepRecord> beeps;
  struct NoticeRecord {
    std::string text;
    uint64_t atNs;
    bool onTerminal;
  };
  std::vector<NoticeRecord> notices;
  bool mousePresent = true;
  bool shutDown = false;
  uint64_t deadlineNs = 3600 * kSecond;  // HeadlessDeadline past this
  uint64_t serviceCalls = 0;

 private:
  void RunDueActions();
  uint64_t nowNs_ = 0;
  std::multimap<uint64_t, std::function<void()>> script_;
  bool closeRequested_ = false;
};
