/*
 * Holds the fixed key table of resource 128 and looks commands up in it by exact key and modifier
 * match, the first matching entry winning.
 */
#include "resources/accelerators.h"

#include "resources/command_ids.h"

namespace gpr {

namespace {
// Several keys send one command ('T' and F10, 'C' and F8), and one key differs only by modifiers
// ('F' alone and with Control), so a lookup must compare both fields.
constexpr Accelerator kAccel128[] = {
    {'T', 0, ID_VIEW_TRACE_WINDOW},
    {VK_F10, 0, ID_VIEW_TRACE_WINDOW},
    {VK_F7, 0, ID_VIEW_CHANNEL_NAVIGATOR},
    {VK_F5, 0, ID_MEASURE_START},
    {VK_F6, 0, ID_MEASURE_STOP},
    {VK_F9, 0, ID_MEASURE_CONNECT},
    {VK_RETURN, 0, ID_MEASURE_TRIGG},
    {VK_F12, ACCEL_CONTROL | ACCEL_ALT | ACCEL_SHIFT, ID_ACCEL_CTRL_ALT_SHIFT_F12},
    {'P', 0, ID_VIEW_PALETTE_MANAGER},
    {'C', 0, ID_VIEW_CONTRAST_CONTROL},
    {VK_F8, 0, ID_VIEW_CONTRAST_CONTROL},
    {'F', 0, ID_VIEW_FILTER_MANAGER},
    {'M', 0, ID_MEASURE_SETTINGS},
    {VK_F3, 0, ID_VIEW_MEASUREMENT_INFO},
    {'F', ACCEL_CONTROL, ID_FILTERS_DISABLE_ALL},
    {VK_F2, 0, ID_MEASURE_START_NEW},
    {VK_F4, 0, ID_MEASURE_TOMO_DIRECTION},
    {VK_F11, 0, ID_GPS_PORT_TOGGLE},
    {VK_SPACE, 0, ID_ACCEL_SPACE},
    {VK_SPACE, ACCEL_SHIFT, ID_ACCEL_SHIFT_SPACE},
    {'O', ACCEL_CONTROL, ID_FILE_OPEN},
    {'S', ACCEL_CONTROL, ID_FILE_SAVE},
    {'P', ACCEL_CONTROL, ID_FILE_PRINT},
    {'Z', ACCEL_CONTROL, ID_EDIT_UNDO},
};
}  // namespace

std::span<const Accelerator> GetAcceleratorTable(uint32_t resourceId) {
    if (resourceId == IDR_MAINFRAME) return kAccel128;
    return {};
}

uint32_t FindAccelerator(std::span<const Accelerator> table, uint16_t key, uint8_t modifiers) {
    for (const auto& a : table)
        if (a.key == key && a.modifiers == modifiers) return a.id;
    // 0 also for an empty table; no command id in command_ids.h is 0, so 0 cannot be mistaken for
    // a command.
    return 0;
}

}  // namespace gpr
