/*
 * Makes a scratch directory current for an object's lifetime, and reads, writes and lists files
 * for tests. The constructor saves the old directory before changing into the new one, and the
 * destructor returns there before deleting. The current directory belongs to the whole process, so
 * nested objects must end in reverse order.
 */
#include "support/temp_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDirectory::TempDirectory() : previous_(std::filesystem::current_path()) {
  // mkdtemp picks a name no other process holds: two test runs at once never share a directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "lpt-test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
  std::error_code failed;
  std::filesystem::current_path(path_, failed);
  if (failed) {
    // A constructor that throws gets no destructor call, so the still empty directory is removed
    // here.
    std::filesystem::remove(path_);
    throw std::runtime_error("cannot change into " + path_.string() + ": " + failed.message());
  }
}

TempDirectory::~TempDirectory() {
  // Error codes replace exceptions here, since one leaving a destructor would terminate the
  // program.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}
