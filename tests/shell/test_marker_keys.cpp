#include <gtest/gtest.h>

#include "shell/marker_keys.h"

using namespace gpr;

TEST(MarkerKeys, Table) {
    struct Case {
        uint32_t scan;
        int key;
        bool keypad, repeat;
        int expected;
    } cases[] = {
        {10, '1', false, false, 1},
        {12, '3', false, false, 3},
        {18, '9', false, false, 9},
        {19, '0', false, false, 0},       // '0' is no marker key
        {9, 0x01000000, false, false, 0}, // Escape, just below the row
        {12, '3', false, true, 0},        // auto-repeated release
        {89, '3', true, false, 0},        // keypad 3
        {89, '3', false, false, 0},       // a keypad position even without the flag
        {12, 0x22, false, false, 3},      // the same key on a layout where it gives '"'
        {11, 0xC9, false, false, 2},      // ... or a letter
        {24, '1', false, false, 0},       // a layout that puts '1' elsewhere: the position decides
        {0, '5', false, false, 5},        // synthetic event without a position: the character decides
        {0, '5', true, false, 0},
        {0, 'a', false, false, 0},
        {0, '0', false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkerKeyFromRelease({c.scan, c.key, c.keypad, c.repeat}), c.expected)
            << "scan " << c.scan << " key " << c.key;
}
