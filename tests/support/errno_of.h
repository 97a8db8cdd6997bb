#pragma once
// The errno a failure carries, 0 for none: for tests that compare the system's reason.
#include "core/failure.h"

template <class T>
int ErrnoOf(const Result<T>& result) {
  return result.ok() ? 0 : result.WhatFailed().error;
}
