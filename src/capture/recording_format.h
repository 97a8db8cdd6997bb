#pragma once
// The recording file: marker 0xFD, segment word, offset word 0, length word 65,000, the 65,000 image
// bytes, end marker 0x1A (65,008 bytes). Words are little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/capture_layout.h"

constexpr size_t kRecordingHeaderBytes = 7;
constexpr size_t kRecordingImageBytes = kCaptureImageBytes;  // the whole capture image
constexpr size_t kRecordingFileBytes = kRecordingHeaderBytes + kRecordingImageBytes + 1;  // 65,008
constexpr uint8_t kRecordingMarker = 0xFD;
constexpr uint8_t kRecordingEndMarker = 0x1A;
// The number reported for bytes that are not a recording.
constexpr int kNotARecordingNumber = 54;

// The bytes of a recording of `image` (65,000 bytes) saved from paragraph `segment`.
std::vector<uint8_t> EncodeRecording(const uint8_t* image, uint16_t segment);
// Loads file bytes into `image` (65,000 bytes) from offset 0. Returns 0, or 54 when the bytes are
// not a recording (wrong marker, shorter than the header, length field above 65,000); then the
// image is unchanged. A file shorter than its length field loads what it holds; the caller clears
// the image first, so that what the file lacks is zero, never samples of another capture.
int DecodeRecording(std::span<const uint8_t> file, uint8_t* image);
// The bytes a recording's length field promises that the file does not hold (0 for a whole one).
size_t MissingRecordingBytes(std::span<const uint8_t> file);
// The image bytes a recording's length field names (0 for bytes shorter than the header).
size_t RecordingLength(std::span<const uint8_t> file);
// The samples (of the image's 64,896) that a recording gives: those its length field reaches and
// its bytes hold. The rest load as zero.
size_t RecordedSamples(std::span<const uint8_t> file);
// What a recording lacks, told in German ("kürzer als sein Kopf angibt, …; die fehlenden
// Abtastwerte sind 0"): a file shorter than its length field, or a length field that reaches only
// part of the samples. Nothing for a whole recording.
std::optional<std::string> RecordingShortfall(std::span<const uint8_t> file);
