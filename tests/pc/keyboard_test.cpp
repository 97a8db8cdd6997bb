/*
 * Checks how pushed text and key codes come back out of ReadKey as strings, and how keys arrive
 * from the host. The first tests push straight into a keyboard on a bare headless host and read it
 * dry; the later ones schedule keys at set times on a machine's host and read them through its
 * keyboard.
 */
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "host/headless_host.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  HeadlessHost host;
  Keyboard keyboard{host};
};

TEST_F(KeyboardTest, TypedTextArrivesAsCp437Characters) {
  // The euro sign has no CP437 byte and must come out as a question mark, not vanish.
  keyboard.PushText("a\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF\u20AC");
  const std::string want[] = {"a", "\x84", "\x94", "\x81", "\x8E", "\x99", "\x9A", "\xE1", "?"};
  for (const std::string& w : want) EXPECT_EQ(keyboard.ReadKey(), w);
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST_F(KeyboardTest, KeysWithoutACharacterReadAsZeroAndScanCode) {
  keyboard.Push(Key{0, ScanCode::kLeft});
  keyboard.Push(Key{27, ScanCode::kEscape});
  keyboard.Push(Key{13, ScanCode::kEnter});
  EXPECT_TRUE(keyboard.KeyWaiting());
  // Built from a character list because a literal starting with a zero byte would convert to an
  // empty string.
  EXPECT_EQ(keyboard.ReadKey(), (std::string{'\0', '\x4B'}));
  EXPECT_EQ(keyboard.ReadKey(), "\x1B");
  EXPECT_EQ(keyboard.ReadKey(), "\r");
  EXPECT_EQ(keyboard.Pending(), 0u);
}

TEST_F(KeyboardTest, KeyWaitingDoesNotTakeTheKey) {
  keyboard.PushText("x");
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.Pending(), 1u);
}

}  // namespace

// WaitKey needs the scripted host to deliver the key, so it runs on a whole machine.
#include "support/machine_fixture.h"

namespace {

using KeyboardWaitTest = MachineTest;

TEST_F(KeyboardWaitTest, WaitKeySleepsUntilAKeyArrives) {
  host.TypeAt(2 * HeadlessHost::kSecond, "\u00FC");
  const Key key = pc.keyboard.WaitKey();
  EXPECT_EQ(key.code, 0x81);
  EXPECT_GE(host.NowNs(), 2 * HeadlessHost::kSecond);
  // Waking may lag the key by a little, but by less than 20 ms.
  EXPECT_LT(host.NowNs(), 2 * HeadlessHost::kSecond + 20 * HeadlessHost::kMs);
}

TEST_F(KeyboardWaitTest, SystemKeysNeverReachTheBuffer) {
  int f12 = 0;
  pc.onF12 = [&] { ++f12; };
  host.KeyAt(0, Key{0, ScanCode::kF12});
  host.TypeAt(0, "k");
  // F12 was due first, yet the first read gives k: the callback took F12.
  EXPECT_EQ(pc.keyboard.ReadKey(), "k");
  EXPECT_EQ(f12, 1);
  EXPECT_EQ(pc.keyboard.ReadKey(), "");
}

}  // namespace
