// Reading the start of a file: only a regular file is read, and nothing the name stands for makes
// the open wait (a FIFO without a writer would block an ordinary open for ever).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "files/file_reader.h"
#include "support/case_names.h"
#include "support/errno_of.h"
#include "support/temp_directory.h"

namespace {

struct ReadCase {
  const char* what;
  std::function<void()> make;  // creates "probe" in the current directory (or nothing)
  int error;
  std::vector<uint8_t> bytes;
};

class FileReaderCases : public ::testing::TestWithParam<ReadCase> {};

// Regular files are read; everything else is refused at once.
TEST_P(FileReaderCases, RefusesAllButFilesAtOnce) {
  TempDirectory dir;
  GetParam().make();
  // Run aside, so that an open that blocks fails the test instead of hanging it.
  auto read = std::async(std::launch::async, [] {
    std::vector<uint8_t> out{1, 2, 3};
    const int error = ErrnoOf(ReadFilePrefix("probe", 4, out));
    return std::make_pair(error, out);
  });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Unblock the open (a writer for the FIFO) so the test can end, then fail.
    const int fd = open("probe", O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << GetParam().what << ": the open blocked";
    read.wait();
    if (fd >= 0) close(fd);
    return;
  }
  const auto [error, out] = read.get();
  EXPECT_EQ(error, GetParam().error) << GetParam().what << ": " << std::strerror(error);
  EXPECT_EQ(out, GetParam().bytes) << GetParam().what;
}

void MakeFile(const std::vector<uint8_t>& bytes) { WriteWholeFile("probe", bytes); }

INSTANTIATE_TEST_SUITE_P(
    , FileReaderCases,
    ::testing::Values(
        ReadCase{"a longer file: its first bytes", [] { MakeFile({9, 8, 7, 6, 5, 4}); }, 0, {9, 8, 7, 6}},
        ReadCase{"a shorter file: what it holds", [] { MakeFile({9, 8}); }, 0, {9, 8}},
        ReadCase{"an empty file", [] { MakeFile({}); }, 0, {}},
        ReadCase{"no file", [] {}, ENOENT, {}},
        ReadCase{"a directory", [] { mkdir("probe", 0755); }, EISDIR, {}},
        ReadCase{"a FIFO without a writer", [] { mkfifo("probe", 0644); }, ENXIO, {}},
        ReadCase{"a symbolic link to a FIFO", [] { mkfifo("fifo", 0644); symlink("fifo", "probe"); }, ENXIO, {}},
        ReadCase{"a character device", [] { symlink("/dev/null", "probe"); }, ENXIO, {}}),
    NameFrom<&ReadCase::what>{});

}  // namespace
