/*
 * Collects a capture as status bytes in a memory image and writes it as one encoded recording at
 * the end. Append and Lost both go through Fill, which places bytes by sample number and tracks
 * how far the image is filled. End encodes and writes only a complete image, so the writer gets
 * nothing before then.
 */
#include "capture/recording_capture_sink.h"

#include <algorithm>

#include "core/capture_layout.h"
#include "capture/output_format.h"
#include "capture/recording_format.h"

namespace {
// What SAVE writes over the start of the image with an empty note: a blank and 60 blanks.
constexpr size_t kNoteAreaBytes = 61;
}  // namespace

RecordingCaptureSink::RecordingCaptureSink(Writer write)
    : write_(std::move(write)), image_(kCaptureImageBytes, 0) {}

// Samples past the image's capacity are dropped: 10 samples starting at kSamples - 6 copy 6 and
// bring filled_ to kSamples. The maximum keeps filled_ from falling when an earlier range is
// written again.
void RecordingCaptureSink::Fill(uint64_t first, std::span<const uint8_t> samples) {
  if (first >= kSamples) return;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(samples.size(), kSamples - first));
  std::copy_n(samples.begin(), n, image_.begin() + kFirstSampleOffset + static_cast<long>(first));
  filled_ = std::max<uint64_t>(filled_, first + n);
}

Result<void> RecordingCaptureSink::Append(const SampleBlock& block) {
  std::vector<uint8_t> status(block.samples.size());
  for (size_t k = 0; k < status.size(); ++k) status[k] = StatusByte(block.samples[k]);
  Fill(block.First(), status);
  return {};
}

// A recording has no way to say that samples are missing: they hold the last value read before.
Result<void> RecordingCaptureSink::Lost(uint64_t first, uint64_t count) {
  // Sample 0 has no predecessor, so 0xFF stands in; the clamp keeps the index inside the image for
  // a loss beyond its end.
  const uint8_t last = first == 0 ? 0xFF : image_[kFirstSampleOffset + std::min<uint64_t>(first, kSamples) - 1];
  // The count is clamped before allocating, since a long loss could be far larger than the image.
  const std::vector<uint8_t> held(static_cast<size_t>(std::min<uint64_t>(count, kSamples)), last);
  Fill(first, held);
  return {};
}

Result<void> RecordingCaptureSink::End(const SampleStreamEnd&) {
  // An incomplete image still returns success, so the caller has to recognise a short capture by
  // its sample count.
  if (!Complete()) return {};
  std::fill_n(image_.begin(), kNoteAreaBytes, static_cast<uint8_t>(' '));
  const std::vector<uint8_t> file = EncodeRecording(image_.data(), kImageSegment);
  return write_(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

namespace {
constexpr std::string_view kRecordingEndings[] = {".log"};

std::unique_ptr<SampleSink> MakeRecordingSink(const FormatSinkSetup& setup) {
  return std::make_unique<RecordingCaptureSink>(setup.write);
}
}  // namespace

extern constinit const OutputFormat kRecordingFormat{
    .name = "log",
    .title = "Aufzeichnung",
    .oneOf = "eine Aufzeichnung",
    .endings = kRecordingEndings,
    .help = "eine Aufzeichnung, die LOAD lädt: genau @EXACT@ Abtastwerte, nur vollständig geschrieben",
    .streams = false,
    .anyLines = false,
    .notesAtEnd = false,
    .exactSamples = kSampleCount,
    .makeSink = MakeRecordingSink,
};
