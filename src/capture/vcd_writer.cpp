/*
 * Renders a capture as dump text through the shared capture-writing path and hands that text to
 * the atomic file writer.
 */
#include "capture/vcd_writer.h"

#include <span>

#include "capture/vcd_capture_sink.h"
#include "files/atomic_file.h"

std::string WriteVcd(const Capture& capture, const WallTime& date) { return WriteCapture(kVcdFormat, capture, date); }

Result<void> WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date) {
  // Complete in memory before any file work; the span only views it.
  const std::string text = WriteVcd(capture, date);
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
