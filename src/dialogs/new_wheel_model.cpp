#include "dialogs/new_wheel_model.h"

#include <cmath>

#include "acquisition/link/driver.h"
#include "display/field_exchange.h"
#include "model/app_state.h"
#include "model/text_helpers.h"
#include "platform/notifier.h"
#include "platform/text_file.h"

namespace gpr {
namespace {

// The first n characters of a UTF-8 text.
std::string FirstChars(const std::string& text, int n)
{
    size_t i = 0;
    for (int count = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (count++ == n) break;
    }
    return text.substr(0, i);
}

}  // namespace

NewWheelModel::NewWheelModel(CAppState& app, Notifier* notifier, std::function<void(bool)> timer)
    : m_app(app), m_notifier(notifier), m_timer(std::move(timer))
{
}

void NewWheelModel::OnInitDialog()
{
    sources = {"Master wheel"};
    for (int slot = 0; slot < 8; ++slot) sources.push_back(CFormat("Slot %s wheel", GetSlotLetter(slot).c_str()));
    sourceSelection = 0;
    m_strName = CFormat("Wheel #%d", m_app.m_measParams.WheelCount() + 1);
    unitLabel = m_app.m_measParams.UnitName();
    distanceText = CFormat("%g", m_dDistance);
}

int NewWheelModel::SelectedSource() const { return sourceSelection <= 0 ? kMasterSource : sourceSelection - 1; }

void NewWheelModel::SetTimer(bool run)
{
    if (run == m_bTimer) return;
    m_bTimer = run;
    if (m_timer) m_timer(run);
}

void NewWheelModel::OnStartCalibration()
{
    m_bCounting = true;
    m_nSource = static_cast<int16_t>(SelectedSource());
    // The unit starts its counter from 0, so the display does too; a failed first read then shows 0, not the
    // count of an earlier run.
    m_nTicks = 0;
    if (m_app.gpr) {
        ScopedLock lock(m_app.m_pLockDriver);
        m_app.gpr->SetUnitParam(kAllSlots, kUnitParamWheelSource, m_nSource);
        m_app.gpr->WheelInputOn(m_nSource);
        m_app.gpr->SetWheelCounter(m_nSource, 1, 0);
    }
    UpdateCalibration();
    SetTimer(true);
}

void NewWheelModel::OnTimer()
{
    if (!m_bCounting) return;
    if (m_app.gpr) {
        ScopedLock lock(m_app.m_pLockDriver);
        int result = 0;
        const uint32_t count = m_app.gpr->ReadWheelCount(m_nSource, &result);
        // A failed exchange reads 0; keeping the last good count keeps a silent unit from looking like a
        // wheel that never turned.
        if (result == 0) m_nTicks = static_cast<int32_t>(count);
    }
    UpdateCalibration();
}

void NewWheelModel::WheelInputOff()
{
    if (!m_app.gpr) return;
    ScopedLock lock(m_app.m_pLockDriver);
    m_app.gpr->WheelInputOff(SelectedSource());
}

void NewWheelModel::OnStopCalibration()
{
    m_bCounting = false;
    WheelInputOff();
    SetTimer(false);
}

double NewWheelModel::CalibrationFor(double distance) const
{
    if (distance == 0.0) return 0.0;
    return m_nTicks / distance / m_app.m_measParams.UnitFactor();
}

void NewWheelModel::UpdateCalibration()
{
    // Silent: this runs at every tick and keystroke, and a box per tick would stack up. The rule is OK's (a
    // whole decimal number, C locale) and the calibration must come out finite; otherwise the last number
    // stands.
    const std::optional<double> d = ParseNumberField(distanceText);
    if (d && std::isfinite(CalibrationFor(*d))) m_dDistance = *d;
    const double calibration = CalibrationFor(m_dDistance);
    if (std::isfinite(calibration)) m_dCalibration = calibration;
}

void NewWheelModel::OnChangeDistance(std::string text)
{
    distanceText = std::move(text);
    UpdateCalibration();
}

void NewWheelModel::OnChangeName(std::string text)
{
    m_strName = FirstChars(text, kMaxNameChars);
}

bool NewWheelModel::OnOK()
{
    OnStopCalibration();
    const std::optional<double> d = ParseNumberField(distanceText);
    if (!d || !std::isfinite(CalibrationFor(*d))) {
        if (m_notifier) m_notifier->ShowText(kEnterNumber, {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    m_dDistance = *d;
    const double calibration = CalibrationFor(m_dDistance);
    // No ticks or no distance gives no calibration: a wheel of 0 would be started with another one.
    if (!(std::fabs(calibration) > 0.0)) {
        if (m_notifier) m_notifier->ShowText(kNoCalibration, {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    m_dCalibration = std::fabs(calibration);
    m_nDirection = calibration >= 0.0 ? 1 : -1;
    return true;
}

void NewWheelModel::OnCancel()
{
    if (!m_bCounting) return;
    OnStopCalibration();
}

std::string NewWheelModel::TicksText() const { return CFormat("%d", m_nTicks); }
std::string NewWheelModel::CalibrationText() const { return CFormat("%.2f", m_dCalibration); }

}  // namespace gpr
