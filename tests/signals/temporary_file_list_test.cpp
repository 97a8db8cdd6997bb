#include "signals/temporary_file_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// A signal handler that removes the temporary files on another thread, while a file is being made
// and not yet noted, waits for the note: the file that was made goes with the others, never stays.
TEST(TemporaryFileList, RemovalWaitsForAFileBeingMadeAndThenRemovesIt) {
  TempDirectory dir;
  const std::string path = (dir.path() / ".out.vcd.ABCDEF").string();
  const int slot = ReserveTemporaryFile();
  ASSERT_GE(slot, 0);
  std::atomic<bool> removed{false};
  std::thread handler([&] {
    RemoveTemporaryFilesNow();
    removed.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed.load()) << "the removal did not wait for the file being made";
  WriteWholeFile(path, {1, 2, 3});
  NoteTemporaryFile(slot, path);
  handler.join();
  EXPECT_TRUE(removed.load());
  EXPECT_FALSE(fs::exists(path));
  ForgetTemporaryFile(slot);
}

// A making that failed frees its slot: nothing is removed, and the removal does not wait for it.
TEST(TemporaryFileList, AMakingThatFailedLeavesNothingToWaitFor) {
  TempDirectory dir;
  WriteWholeFile("bystander", {1});
  const int slot = ReserveTemporaryFile();
  ASSERT_GE(slot, 0);
  NoteTemporaryFile(slot, "");
  RemoveTemporaryFilesNow();
  EXPECT_TRUE(fs::exists("bystander"));
  // The slot is free again: every slot can be had once more.
  std::vector<int> slots;
  for (int s = ReserveTemporaryFile(); s >= 0; s = ReserveTemporaryFile()) slots.push_back(s);
  EXPECT_EQ(slots.size(), 16u);
  for (const int s : slots) NoteTemporaryFile(s, "");
}

}  // namespace
