#pragma once
// Named colours that several windows share.
#include <cstdint>

namespace gpr {

struct Rgb {
    uint8_t r, g, b;
};

// The grey of the MDI background and of the workload bar's unlit segments.
inline constexpr Rgb kStockGrey{128, 128, 128};

}  // namespace gpr
