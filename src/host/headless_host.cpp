/*
 * Plays scripted input to the client against a clock that stands still until it is moved. Actions
 * wait in script_, ordered by time; SleepUntilNs jumps no further than the next one, then Service
 * runs whatever is due. Attach must come before the first input action runs.
 */
#include "host/headless_host.h"

#include <algorithm>
#include <ctime>

#include "core/program_exit.h"
#include "core/stop_request.h"
#include "core/wall_time.h"

void HeadlessHost::SpinUntilNs(uint64_t t) {
  if (t > nowNs_) nowNs_ = t;
}

WallTime HeadlessHost::LocalTime() {
  std::tm start = CalendarFields(wallStart);
  // May pass 59 until timegm carries it: 12:00:00 plus 90 s becomes 12:01:30.
  start.tm_sec += static_cast<int>(nowNs_ / kSecond);
  timegm(&start);  // normalises the fields
  return WallTimeOf(start);
}

void HeadlessHost::RunDueActions() {
  while (!script_.empty() && script_.begin()->first <= nowNs_) {
    auto action = std::move(script_.begin()->second);
    // Erased before it runs, so an action may itself add to the script.
    script_.erase(script_.begin());
    action();
  }
}

void HeadlessHost::Service() {
  ++serviceCalls;
  if (nowNs_ > deadlineNs) throw HeadlessDeadline{nowNs_};
  RunDueActions();
  // Tested after the actions, so a close due now ends this same service.
  if (closeRequested_) EndProgram(0);
  EndProgramOnStopSignal();
}

void HeadlessHost::SleepUntilNs(uint64_t t) {
  // Sleeping ends early when a scripted event falls due, like a real wait woken by input.
  if (!script_.empty()) t = std::min(t, std::max(nowNs_, script_.begin()->first));
  SpinUntilNs(t);
  Service();
}

void HeadlessHost::At(uint64_t ns, std::function<void()> action) {
  // Actions with equal times run in the order added.
  script_.emplace(ns, std::move(action));
}

void HeadlessHost::MoveAt(uint64_t ns, int x, int y) {
  At(ns, [this, x, y] { client_->PointerMoved(x, y); });
}

void HeadlessHost::PressAt(uint64_t ns, int x, int y, uint16_t buttons) {
  At(ns, [this, x, y, buttons] {
    client_->PointerMoved(x, y);
    client_->ButtonChanged(buttons, true);
  });
}

void HeadlessHost::ReleaseAt(uint64_t ns) {
  // 7 = 1 + 2 + 4, the three button bits at once.
  At(ns, [this] { client_->ButtonChanged(7, false); });
}

void HeadlessHost::ClickAt(uint64_t ns, int x, int y) {
  At(ns, [this, x, y] {
    client_->PointerMoved(x, y);
    client_->ButtonChanged(1, true);
    client_->ButtonChanged(1, false);
  });
}

void HeadlessHost::KeyAt(uint64_t ns, Key key) {
  At(ns, [this, key] { client_->KeyPressed(key); });
}

void HeadlessHost::TypeAt(uint64_t ns, std::string utf8) {
  At(ns, [this, text = std::move(utf8)] { client_->TextTyped(text); });
}

void HeadlessHost::CloseWindowAt(uint64_t ns) {
  At(ns, [this] { closeRequested_ = true; });
}
