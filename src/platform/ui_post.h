#pragma once
// Posting (message, wParam, lParam) from any thread to the user-interface thread. The program binds it to
// its event loop; tests record the posts and pump them themselves.
#include <cstdint>

namespace gpr {

constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

constexpr uint32_t WM_SELECT_CHANNEL = WM_USER + 101;
constexpr uint32_t WM_GPS_FIX = WM_USER + 108;
constexpr uint32_t WM_NEWTRACE = WM_USER + 110;
constexpr uint32_t WM_POSITION = WM_USER + 111;
constexpr uint32_t WM_TRACE_AMPLITUDE = WM_APP + 1;
constexpr uint32_t WM_TRACE_INFO = WM_APP + 2;
constexpr uint32_t WM_MARKER_KEY = WM_APP + 31;  // keys 1..9: WM_MARKER_KEY + 0 .. WM_MARKER_KEY + 8
constexpr uint32_t WM_MARKER_KEY_LAST = WM_APP + 39;
constexpr uint32_t WM_REDRAW_VIEW = WM_USER + 107;
// Messages of our own start here, clear of every number the program inherits.
constexpr uint32_t WM_GPR_OWN_BASE = WM_APP + 0x1000;

struct UiMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class UiPost {
public:
    virtual ~UiPost() = default;
    // Never blocks on the UI thread; returns false when the message could not be queued.
    virtual bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
};

// The program-wide instance (set by the shell at start-up; null before).
UiPost* GetUiPost();
void SetUiPost(UiPost* post);
// Posts through the program-wide instance; false when there is none.
bool PostToUi(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

}  // namespace gpr
