#pragma once
// The workload bar: position, the unit's buffer fill as 15 segments, the battery and the GPS position in
// large white figures on black, and the gain slider. It lives in a toolbar of its own beside the main
// toolbar, docks top or bottom and cannot be hidden. Update copies the values (WorkloadModel); the paint
// reads only the copy.
#include <QSlider>
#include <QWidget>
#include <array>
#include <functional>

#include "shell/workload_model.h"

class QToolBar;

namespace gpr {

class CWorkload : public QWidget {
public:
    enum Box { kPosition, kWorkload, kBattery, kLatitude, kLongitude, kBoxCount };
    static constexpr int kGainSliderId = 13333;

    // refreshViews redraws the active document's views (called after a gain change; the owner knows
    // whether a document is open).
    CWorkload(CAppState& app, std::function<void()> refreshViews, QWidget* parent = nullptr);

    // A toolbar for the bar: docks top or bottom, not floatable, and absent from the frame's bar menu.
    static QToolBar* MakeToolBar(CWorkload* bar, QWidget* parent);

    void Update();

    const WorkloadModel& Model() const { return m_model; }
    QSlider* GainSlider() const { return m_pGainSlider; }
    // A box's painted area: its place shrunk by one pixel on every side, in the bar's coordinates.
    QRect BoxRect(Box box) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnGainChanged(int gain);

    CAppState& m_app;
    std::function<void()> m_refreshViews;
    WorkloadModel m_model;
    std::array<QWidget*, kBoxCount> m_boxes{};
    QSlider* m_pGainSlider = nullptr;
};

}  // namespace gpr
