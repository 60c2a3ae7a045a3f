/*
 * Describes the main toolbar as a constant, ordered array of command ids with their icon tables,
 * where zero-id entries stand for separators. Only IDR_MAINFRAME gets that array, handed out as a
 * span.
 */
#include "resources/toolbar.h"

#include "resources/command_ids.h"

namespace gpr {

namespace {
#include "resources/toolbar_icons.inc"

constexpr ToolbarButton kSep{0, nullptr};
constexpr ToolbarButton kToolbar128[] = {
    {ID_FILE_OPEN, kIconOpen},
    {ID_FILE_PRINT, kIconPrint},
    kSep,
    {ID_MEASURE_START, kIconStart},
    {ID_MEASURE_STOP, kIconStop},
    {ID_MEASURE_START_NEW, kIconStartNew},
    kSep,
    {ID_MEASURE_CONNECT, kIconConnect},
    kSep,
    {ID_APP_ABOUT, kIconAbout},
    kSep,
    {ID_VIEW_CHANNEL_NAVIGATOR, kIconNavigator},
    {ID_VIEW_CONTRAST_CONTROL, kIconContrast},
    {ID_VIEW_TRACE_WINDOW, kIconTraceWindow},
    {ID_VIEW_SENSOR_DATA, kIconSensor},
    kSep,
    {ID_FILTERS_DISABLE_ALL, kIconFiltersOff},
    {ID_GPS_PORT_TOGGLE, kIconGps},
};
}  // namespace

std::span<const ToolbarButton> GetToolbar(uint32_t resourceId) {
    // Any other id gets an empty span, for which CreateToolbar builds no toolbar and returns null.
    if (resourceId == IDR_MAINFRAME) return kToolbar128;
    return {};
}

}  // namespace gpr
