#pragma once
// The channel navigator's ten item pictures, 16 x 16, as XPM tables in image-list order: 0 closed folder,
// 1 open folder, 2 sheet, 3 crossed-out sheet, 4 "Op", 5 "Ca", 6 "HF", 7 "?", 8 antenna, 9 crossed-out antenna.
namespace gpr {

constexpr int kTreeIconCount = 10;
constexpr int kTreeIconSize = 16;

// The picture of an image index; null outside 0..9.
const char* const* TreeIconXpm(int index);

}  // namespace gpr
