#pragma once
// The errno a failure carries, 0 for none: for tests that compare the system's reason.
#include "core/failure.h"

inline int ErrnoOf(const FailureOrNone& outcome) { return outcome ? outcome->error : 0; }
template <class T>
int ErrnoOf(const Result<T>& result) {
  return result ? 0 : result.WhatFailed().error;
}
