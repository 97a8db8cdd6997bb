#pragma once
// The text of an output as a sink makes it, gathered here and handed to the output's writer in
// pieces: one write for every quarter of a megabyte rather than one for every line, and the rest
// at the end. The sink appends to Text() and calls WriteIfFull() as it goes and Flush() at its end.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/failure.h"

class BufferedText {
 public:
  // Takes the output as it is ready and returns the failure of the write, if one failed.
  using Writer = std::function<Result<void>(std::string_view)>;
  static constexpr size_t kPieceBytes = 256 * 1024;

  explicit BufferedText(Writer write) : write_(std::move(write)) {}

  std::string& Text() { return text_; }
  // Hands the text gathered on once it is a piece; else keeps it.
  Result<void> WriteIfFull() { return text_.size() < kPieceBytes ? Result<void>() : Flush(); }
  // Hands on what there is (nothing when there is none).
  Result<void> Flush() {
    if (text_.empty()) return {};
    Result<void> written = write_(text_);
    text_.clear();
    return written;
  }

 private:
  Writer write_;
  std::string text_;
};
