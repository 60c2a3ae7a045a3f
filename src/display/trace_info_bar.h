#pragma once
// The "Trace info" pane: a dock beside the radargram with the "Max amplitude:" field and twelve values of
// the view's cursor trace between Sample#1 and Sample#2. It has no close button: the frame's View > Trace
// info command alone shows and hides it.
#include <QDockWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "display/trace_info.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace gpr {

// What the values are scaled by: the current channel's sampling frequency (MHz), the ground velocity and
// the display unit's metres.
struct TraceInfoScale {
    float frequency = 0.0f;
    float velocity = 0.0f;
    float unitFactor = 1.0f;
};

class CTraceInfoBar : public QDockWidget {
public:
    static constexpr int kBarId = 59424;  // ID_BAR_TRACE_INFO
    static constexpr int kRows = 12;

    explicit CTraceInfoBar(QWidget* parent = nullptr);

    // WM_TRACE_INFO: the view's cursor trace (null keeps the previous one) and its two sample indexes;
    // both are read only during the call.
    void OnShowTraceInfo(const int16_t* trace, size_t length, const int16_t samples[2]);
    // The field's text changed: its amplitude goes to the active view, if any.
    void OnEditChange();

    // Where the amplitude goes: the frame finds the active view; without one the value is dropped.
    std::function<void(uint16_t amplitude)> sendAmplitude;
    // Read at every WM_TRACE_INFO.
    std::function<TraceInfoScale()> scale;

    QLineEdit* AmplitudeField() const { return m_editAmplitude; }
    QTableWidget* List() const { return m_list; }
    const TraceInfoValues& Values() const { return m_values; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void OnSize(int w, int h);

    QTableWidget* m_list = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_editAmplitude = nullptr;
    int16_t m_nAmplitude = 32000;
    int16_t m_nSample1 = 0;
    int16_t m_nSample2 = 0;
    TraceInfoValues m_values;
    std::array<int16_t, kTraceInfoSamples> m_trace{};
};

}  // namespace gpr
