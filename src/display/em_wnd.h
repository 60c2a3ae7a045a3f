#pragma once
// "50/60 Hz sensor data": a top-level window that follows the radargram with the current slot's two sensor
// curves over a zero line, and keeps its place on the screen in the profile. The placement and the curves
// are plain functions; CEM_Wnd paints them.
#include <QWidget>

#include <functional>
#include <vector>

#include "display/view_geometry.h"

namespace gpr {

class CAppState;
class CDK_RX5View;
class ProfileStore;

struct IntPoint {
    int x = 0;
    int y = 0;
    bool operator==(const IntPoint&) const = default;
};

// Where a stored rectangle opens on the screen. An empty or inverted rectangle takes the defaults; one
// lying wholly right of or below the screen moves back so that its far edge is an icon short of the
// screen's; one wholly left of or above it moves onto its left or top edge. Its size stays, at most the
// screen's.
IntRect PlaceSensorWindow(const IntRect& stored, const IntRect& screen, int icon);
inline constexpr IntRect kSensorWindowDefault{100, 100, 300, 500};

// The y of a sensor value: larger values lie lower, v / 10 of the height from the middle line.
int SensorY(int y0, int height, float value);
// One curve: (left, y of trace first), then (t - first, y of t) for the traces up to the window's width
// or the trace count; empty when no trace is to be drawn.
std::vector<IntPoint> SensorPolyline(const IntRect& client, int first, int traceCount,
                                     const std::function<float(int)>& value);

class CEM_Wnd : public QWidget {
public:
    static constexpr const char* kSection = "settings";
    static constexpr int kIconSize = 32;

    struct Links {
        CAppState* app = nullptr;
        ProfileStore* profile = nullptr;
        // The view whose traces the curves follow; null without one.
        std::function<const CDK_RX5View*()> activeView;
        // The window is closing and will be freed.
        std::function<void()> onClosed;
    };

    // Placed from the profile on the primary screen; freed when closed.
    CEM_Wnd(QWidget* owner, Links links);
    ~CEM_Wnd() override;

    // The stored rectangle, each missing value at its default.
    static IntRect StoredRect(const ProfileStore& profile);

    // Writes its place to the profile, once (its close and its end do it too).
    void SavePlace();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Links m_links;
    bool m_bPlaceSaved = false;
};

}  // namespace gpr
