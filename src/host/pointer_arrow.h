#pragma once
// The mouse pointer the host draws over the picture: the arrow of the PC mouse drivers, white with
// a black rim, its hot spot at the tip (top left).
#include <array>
#include <string_view>

constexpr int kArrowWidth = 11;
constexpr int kArrowHeight = 19;

// 'B' black, 'W' white, anything else lets the picture through.
constexpr std::array<std::string_view, kArrowHeight> kArrowRows = {
    "B",
    "BB",
    "BWB",
    "BWWB",
    "BWWWB",
    "BWWWWB",
    "BWWWWWB",
    "BWWWWWWB",
    "BWWWWWWWB",
    "BWWWWWWWWB",
    "BWWWWWBBBBB",
    "BWWBWWB",
    "BWB BWWB",
    "BB  BWWB",
    "B    BWWB",
    "     BWWB",
    "      BWWB",
    "      BWWB",
    "       BB",
};
