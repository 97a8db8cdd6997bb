#pragma once
// The German reasons moved to the file layer, where the emulated PC's Print Screen reaches them
// too; this name stays while code on other branches still includes it.
#include "files/file_error_text.h"
