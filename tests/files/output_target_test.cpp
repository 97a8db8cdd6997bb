// Every kind of name a command's input or output can stand for, one row each: what the output
// path does with it (written in place, replaced through a temporary file, refused) and what the
// input side does (read, or refused without blocking).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/output_target.h"
#include "signals/process_signals.h"
#include "files/regular_input.h"
#include "support/errno_of.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> kOld = {'o', 'l', 'd', '\n'};
const std::vector<uint8_t> kNew = {'n', 'e', 'w', ' ', 'd', 'a', 't', 'a', '\n'};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A block device of this machine, to stat (never to open): the first one in /dev.
std::optional<std::string> SomeBlockDevice() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/dev", ignored))
    if (S_ISBLK(ModeOf(entry.path().string()))) return entry.path().string();
  return std::nullopt;
}

int BindSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

TEST(OutputTarget, EveryKindOfNameIsWrittenInPlaceReplacedOrRefused) {
  TempDirectory dir;
  WriteWholeFile("recording.log", kOld);
  FileIdentity input;
  std::vector<uint8_t> inputBytes;
  ASSERT_EQ(ReadRegularFilePrefix("recording.log", 100, inputBytes, input), Result<void>());
  ASSERT_EQ(inputBytes, kOld);
  ASSERT_EQ(link("recording.log", "hardlink.log"), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(mkfifo("lonely-pipe", 0644), 0);
  fs::create_directory("folder");
  const int socketFd = BindSocket((dir.path() / "socket").string());
  ASSERT_GE(socketFd, 0);
  WriteWholeFile("private.vcd", kOld);
  chmod("private.vcd", 0640);
  WriteWholeFile("special.vcd", kOld);
  chmod("special.vcd", 07755);
  WriteWholeFile("linked-file.vcd", kOld);
  fs::create_symlink("linked-file.vcd", "link.vcd");
  fs::create_symlink("made-by-link.vcd", "dangling.vcd");
  fs::create_symlink("/nonexistent-lpt-directory/x.vcd", "link-to-nowhere.vcd");
  const std::string longName(250, 'n');
  const std::optional<std::string> blockDevice = SomeBlockDevice();
  mode_t mask = umask(0);
  umask(mask);

  enum class Expect { Replaced, InPlace, StandardOutput, Refused, Failed };
  struct Case {
    const char* what;
    std::string name;
    Expect expect;
    int error = 0;                   // Refused: the refusal (core/failure.h); Failed: the errno
    mode_t mode = 0;                 // Replaced: the permission bits afterwards
    std::function<void()> check;     // more to look at afterwards
  };
  int pipeReader = -1;
  const std::vector<Case> cases = {
      {"a new name", "new.vcd", Expect::Replaced, 0, static_cast<mode_t>(0666 & ~mask), nullptr},
      {"an existing file keeps its mode", "private.vcd", Expect::Replaced, 0, 0640, nullptr},
      {"never set-user-ID, set-group-ID or sticky", "special.vcd", Expect::Replaced, 0, 0755, nullptr},
      {"the input itself", "recording.log", Expect::Refused, refusal::kSameAsInput, 0,
       [] { EXPECT_EQ(ReadWholeFile("recording.log"), kOld); }},
      {"another name of the input", "hardlink.log", Expect::Refused, refusal::kSameAsInput, 0,
       [] { EXPECT_EQ(ReadWholeFile("hardlink.log"), kOld); }},
      {"a directory", "folder", Expect::Refused, EISDIR, 0, [] { EXPECT_TRUE(fs::is_directory("folder")); }},
      {"a socket", "socket", Expect::Refused, refusal::kSocket, 0, [] { EXPECT_TRUE(S_ISSOCK(ModeOf("socket"))); }},
      {"a character device", "/dev/null", Expect::InPlace, 0, 0,
       [] { EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null"))) << "/dev/null is still the device"; }},
      {"a FIFO with a reader", "pipe", Expect::InPlace, 0, 0,
       [&] {
         EXPECT_TRUE(S_ISFIFO(ModeOf("pipe")));
         std::vector<uint8_t> got(64);
         const ssize_t n = read(pipeReader, got.data(), got.size());
         got.resize(n > 0 ? static_cast<size_t>(n) : 0);
         EXPECT_EQ(got, kNew) << "the reader gets the data";
       }},
      {"standard output", "-", Expect::StandardOutput, 0, 0, nullptr},
      {"a symbolic link: its file is replaced", "link.vcd", Expect::Replaced, 0, static_cast<mode_t>(0666 & ~mask),
       [] {
         EXPECT_TRUE(S_ISLNK(ModeOf("link.vcd")));
         EXPECT_EQ(ReadWholeFile("linked-file.vcd"), kNew);
       }},
      {"a symbolic link to no file yet: the file it names is made, as the shell's > makes it", "dangling.vcd",
       Expect::Replaced, 0, static_cast<mode_t>(0666 & ~mask),
       [] {
         EXPECT_TRUE(S_ISLNK(ModeOf("dangling.vcd")));
         EXPECT_EQ(ReadWholeFile("made-by-link.vcd"), kNew);
       }},
      {"a symbolic link into a directory that does not exist", "link-to-nowhere.vcd", Expect::Failed, ENOENT, 0,
       [] { EXPECT_TRUE(S_ISLNK(ModeOf("link-to-nowhere.vcd"))) << "the link stays a link"; }},
      {"a name too long for the temporary name", longName, Expect::Replaced, 0, static_cast<mode_t>(0666 & ~mask),
       nullptr},
      {"a directory that does not exist", "nowhere/out.vcd", Expect::Failed, ENOENT, 0, nullptr},
      {"a file of a directory that makes no files", "/proc/version", Expect::Failed, refusal::kNoNewFilesHere, 0,
       nullptr},
  };
  pipeReader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(pipeReader, 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<OutputTarget> target = OutputTarget::Open(c.name, input);
    const std::vector<std::string> before = DirectoryNames();
    switch (c.expect) {
      case Expect::Refused:
      case Expect::Failed:
        ASSERT_FALSE(target);
        EXPECT_EQ(target.WhatFailed(), (Failure{Operation::OpenOutput, c.error, c.name}));
        break;
      case Expect::StandardOutput:
        ASSERT_TRUE(target);
        EXPECT_EQ(target->TargetKind(), OutputTarget::Kind::StandardOutput);
        EXPECT_EQ(target->Commit(), Result<void>());
        EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output stays open";
        break;
      case Expect::InPlace:
        ASSERT_TRUE(target);
        EXPECT_EQ(target->TargetKind(), OutputTarget::Kind::Stream);
        EXPECT_EQ(target->Write(kNew), Result<void>());
        EXPECT_EQ(target->Commit(), Result<void>());
        EXPECT_EQ(DirectoryNames(), before) << "no temporary file beside it";
        break;
      case Expect::Replaced: {
        ASSERT_TRUE(target);
        EXPECT_EQ(target->TargetKind(), OutputTarget::Kind::ReplacedFile);
        EXPECT_EQ(target->Write(kNew), Result<void>());
        // Until the commit the name shows what it showed before.
        if (fs::exists(c.name) && !fs::is_symlink(c.name)) {
          EXPECT_EQ(ReadWholeFile(c.name), kOld);
        }
        EXPECT_EQ(target->Commit(), Result<void>());
        EXPECT_EQ(ReadWholeFile(c.name), kNew);
        const std::string file = fs::is_symlink(c.name) ? fs::read_symlink(c.name).string() : c.name;
        EXPECT_EQ(ModeOf(file) & 07777, c.mode);
        EXPECT_TRUE(S_ISREG(ModeOf(file)));
        break;
      }
    }
    if (c.check) c.check();
    for (const std::string& name : DirectoryNames())
      EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
  }
  close(pipeReader);

  // The block device is only looked at, never opened.
  if (blockDevice) {
    const Result<OutputTarget> target = OutputTarget::Open(*blockDevice, std::nullopt);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.WhatFailed().error, refusal::kBlockDevice) << *blockDevice;
  }

  // The input side: only a regular file is read; a FIFO without a writer, a device, a socket or a
  // directory is refused at once (the FIFO would block a plain open for ever).
  struct InputCase {
    const char* name;
    int error;
  } inputs[] = {{"lonely-pipe", refusal::kNotARegularFile}, {"/dev/null", refusal::kNotARegularFile},
                {"socket", refusal::kNotARegularFile},      {"folder", EISDIR},
                {"missing.log", ENOENT},                    {"recording.log", 0}};
  for (const InputCase& in : inputs) {
    FileIdentity identity;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ErrnoOf(ReadRegularFilePrefix(in.name, 100, bytes, identity)), in.error) << in.name;
    EXPECT_EQ(bytes.empty(), in.error != 0) << in.name;
  }
  close(socketFd);
}

// In a sticky directory that anyone may write to (/tmp), a link is followed only where the kernel
// follows it for the shell's `>`: a link of this user or of the directory's owner. Another user's
// link there would make this user's output land where that user chose.
TEST(OutputTarget, ALinkOfSomeoneElseInASharedStickyDirectoryIsNotFollowed) {
  TempDirectory dir;
  fs::create_directory("shared");
  ASSERT_EQ(chmod("shared", 01777), 0);
  fs::create_symlink("../own-target.vcd", "shared/own.vcd");
  {
    Result<OutputTarget> target = OutputTarget::Open("shared/own.vcd", std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Write(kNew), Result<void>());
    EXPECT_EQ(target->Commit(), Result<void>());
    EXPECT_EQ(ReadWholeFile("own-target.vcd"), kNew);
  }
  // Only root can give a link to another user; as an ordinary user the case is tried as root's.
  if (geteuid() != 0) return;
  fs::create_symlink("../victim.vcd", "shared/foreign.vcd");
  ASSERT_EQ(lchown("shared/foreign.vcd", 54321, 54321), 0);
  // The directory belongs to root, the link to neither the directory's owner nor the writer.
  ASSERT_EQ(chown("shared", 0, 0), 0);
  const Result<OutputTarget> target = OutputTarget::Open("shared/foreign.vcd", std::nullopt);
  ASSERT_FALSE(target);
  EXPECT_EQ(target.WhatFailed(), (Failure{Operation::OpenOutput, EACCES, "shared/foreign.vcd"}));
  EXPECT_FALSE(fs::exists("victim.vcd"));
  EXPECT_EQ(DirectoryNames("shared"), (std::vector<std::string>{"foreign.vcd", "own.vcd"}));
}

// A write that fails part way (the disk full) leaves the old file as it was and no temporary file.
TEST(OutputTarget, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  TempDirectory dir;
  WriteWholeFile("old.vcd", kOld);
  Result<OutputTarget> target = OutputTarget::Open("old.vcd", std::nullopt);
  ASSERT_TRUE(target);
  {
    FileSizeLimit limit(4);
    EXPECT_EQ(target->Write(kNew), (Failure{Operation::WriteOutput, EFBIG, "old.vcd"}));
  }
  target->Abandon();
  EXPECT_EQ(ReadWholeFile("old.vcd"), kOld);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"old.vcd"});
  // Dropped without a commit: the same.
  {
    Result<OutputTarget> dropped = OutputTarget::Open("old.vcd", std::nullopt);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->Write(kNew), Result<void>());
  }
  EXPECT_EQ(ReadWholeFile("old.vcd"), kOld);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"old.vcd"});
}

// A reader that has gone is found without a write; a reader still there, a device or a file is not.
TEST(OutputTarget, AReaderThatHasGoneIsFoundWithoutAWrite) {
  InstallProcessSignals();  // as the program: the write below fails with EPIPE, no SIGPIPE ends the test
  TempDirectory dir;
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Result<OutputTarget> fifo = OutputTarget::Open("pipe", std::nullopt);
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->ReaderGone(), Result<void>()) << "the reader is there";
  close(reader);
  EXPECT_EQ(fifo->ReaderGone(), (Failure{Operation::WriteOutput, EPIPE, "pipe"}));
  EXPECT_EQ(fifo->Write(kNew), (Failure{Operation::WriteOutput, EPIPE, "pipe"})) << "as the next write finds";

  Result<OutputTarget> device = OutputTarget::Open("/dev/null", std::nullopt);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->ReaderGone(), Result<void>());
  Result<OutputTarget> file = OutputTarget::Open("out.vcd", std::nullopt);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ReaderGone(), Result<void>());
}

}  // namespace
