/*
 * Packs a capture image into the bytes of a recording, loads such bytes back, and measures how
 * much a short recording still gives. Loading and measuring share one reading of the length field
 * and set it against the bytes that follow the header. Only DecodeRecording looks at the marker,
 * so the measures mean something only for bytes it accepts; the end marker is written but not
 * looked at.
 */
#include "capture/recording_format.h"

#include <algorithm>
#include <cstring>

#include "core/capture_layout.h"
#include "core/german_numbers.h"

std::vector<uint8_t> EncodeRecording(const uint8_t* image, uint16_t segment) {
  std::vector<uint8_t> file(kRecordingFileBytes);
  file[0] = kRecordingMarker;
  file[1] = static_cast<uint8_t>(segment);
  file[2] = static_cast<uint8_t>(segment >> 8);
  file[3] = 0;  // offset of the first saved byte
  file[4] = 0;
  // Low byte first: 65,000 is 0xFDE8, stored as 0xE8, 0xFD.
  file[5] = static_cast<uint8_t>(kRecordingImageBytes);
  file[6] = static_cast<uint8_t>(kRecordingImageBytes >> 8);
  std::memcpy(&file[kRecordingHeaderBytes], image, kRecordingImageBytes);
  file[kRecordingFileBytes - 1] = kRecordingEndMarker;
  return file;
}

int DecodeRecording(std::span<const uint8_t> file, uint8_t* image) {
  if (file.size() < kRecordingHeaderBytes || file[0] != kRecordingMarker) return kNotARecordingNumber;
  // Segment and offset name where the image lay when it was saved; the data always goes to offset 0.
  const size_t length = RecordingLength(file);
  // The field can name up to 65,535 bytes; more than 65,000 would be copied past the end of the
  // image.
  if (length > kRecordingImageBytes) return kNotARecordingNumber;
  const size_t present = std::min(length, file.size() - kRecordingHeaderBytes);
  std::memcpy(image, &file[kRecordingHeaderBytes], present);
  return 0;
}

size_t RecordingLength(std::span<const uint8_t> file) {
  if (file.size() < kRecordingHeaderBytes) return 0;
  return static_cast<size_t>(file[5] | (file[6] << 8));
}

size_t MissingRecordingBytes(std::span<const uint8_t> file) {
  if (file.size() < kRecordingHeaderBytes) return 0;
  const size_t length = RecordingLength(file);
  const size_t held = file.size() - kRecordingHeaderBytes;
  // A whole file holds 65,001 bytes after its header, the end marker included, so the unsigned
  // difference is taken only when it is positive.
  return held < length ? length - held : 0;
}

size_t RecordedSamples(std::span<const uint8_t> file) {
  if (file.size() < kRecordingHeaderBytes) return 0;
  const size_t loaded = std::min(RecordingLength(file), file.size() - kRecordingHeaderBytes);
  if (loaded <= kFirstSampleOffset) return 0;
  // A full length leaves 64,984 bytes from offset 16 on; the last 88 are no samples and are cut
  // off here. With 1,000 bytes loaded, 984 samples remain.
  return std::min<size_t>(loaded - kFirstSampleOffset, kSampleCount);
}

std::optional<std::string> RecordingShortfall(std::span<const uint8_t> file) {
  // A file can lack bytes and also name too short a length; the missing bytes are then what is
  // told.
  if (const size_t missing = MissingRecordingBytes(file)) {
    return "kürzer als sein Kopf angibt, " + GermanCount(file.size()) + " von " + GermanCount(file.size() + missing) +
           " Bytes; die fehlenden Abtastwerte sind 0";
  }
  if (const size_t samples = RecordedSamples(file); samples < kSampleCount) {
    // Whole, but its length field reaches only part of the samples (SAVE always writes 65,000).
    const size_t length = RecordingLength(file);
    return "laut Kopf nur " + GermanCount(length) + (length == 1 ? " Byte" : " Bytes") + " lang, " +
           GermanCount(samples) + " von " + GermanSamplesDative(kSampleCount) + " in der Datei; die übrigen sind 0";
  }
  return std::nullopt;
}
