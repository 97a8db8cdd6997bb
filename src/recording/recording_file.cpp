#include "recording/recording_file.h"

#include <vector>

#include "files/atomic_file.h"
#include "dos/dos_files.h"
#include "files/file_reader.h"
#include "analyzer/analyzer.h"

int WriteRecording(Analyzer& a, const std::string& name) {
  ConventionalMemory& memory = a.pc.memory;
  std::vector<uint8_t> image(kRecordingImageBytes);
  memory.ReadBlock(0, image.data(), image.size());
  const ResolvedPath path = ResolveDosPath(name);
  if (path.dosError) return ProgramErrorNumber(path.dosError);
  const Result<void> written =
      WriteFileAtomically(path.linuxPath, EncodeRecording(image.data(), memory.ByteAccessSegment()));
  return written.ok() ? 0 : ProgramErrorFromErrno(written.WhatFailed().error);
}

int ReadRecording(Analyzer& a, const std::string& name, std::optional<std::string>& shortfall) {
  const ResolvedPath path = ResolveDosPath(name);
  if (path.dosError) return ProgramErrorNumber(path.dosError);
  // The end marker is never needed; a longer file is read only as far as a recording can reach.
  std::vector<uint8_t> file;
  if (const Result<void> read = ReadFilePrefix(path.linuxPath, kRecordingHeaderBytes + kRecordingImageBytes, file);
      !read.ok())
    return ProgramErrorFromErrno(read.WhatFailed().error);
  // The image as after start-up, as --vcd reads a recording: what a short one does not reach is
  // zero, never the samples of the capture before it, which F12 would then give out as the file's.
  std::vector<uint8_t> image(kRecordingImageBytes, 0);
  if (const int number = DecodeRecording(file, image.data())) return number;
  a.pc.memory.WriteBlock(0, image.data(), image.size());
  shortfall = RecordingShortfall(file);
  return 0;
}
