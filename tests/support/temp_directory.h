#pragma once
// A fresh temporary directory that is the current directory while the object lives; afterwards the
// previous current directory is restored and the temporary one removed with everything in it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Whole-file helpers for tests (paths relative to the current directory).
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The names in a directory (without "." and ".."), sorted.
std::vector<std::string> DirectoryNames(const std::string& path = ".");
