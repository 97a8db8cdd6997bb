#pragma once
// The screen as a picture of palette indices, as Print Screen writes it.
#include "files/png_writer.h"

class Screen;

// Refers to the screen's pixels: valid while the screen is.
IndexedPicture PictureOf(const Screen& screen);
