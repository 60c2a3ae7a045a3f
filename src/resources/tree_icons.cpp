/*
 * Hands out one navigator picture by index, checked against the file-local icon array.
 */
#include "resources/tree_icons.h"

namespace gpr {

namespace {
#include "resources/tree_icons.inc"
}  // namespace

const char* const* TreeIconXpm(int index) {
    return index >= 0 && index < kTreeIconCount ? kTreeIcons[index] : nullptr;
}

}  // namespace gpr
