/*
 * Runs open, write and commit on one OutputTarget in that order; the first step that fails ends
 * the sequence.
 */
#include "files/atomic_file.h"

#include "files/output_target.h"

FailureOrNone WriteFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  Result<OutputTarget> target = OutputTarget::OpenReplacing(path);
  if (!target) return target.WhatFailed();
  if (FailureOrNone failure = target->Write(data)) return failure;  // abandoned as it goes
  return target->Commit();
}
