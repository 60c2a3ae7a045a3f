// The measurement settings window: the pause, the real timer, the preview picture, how it ends, the entry's
// refusals and a recording made with what it stored.
#include <gtest/gtest.h>

// Before Qt, whose "slots" keyword would rewrite the simulator's member of that name.
#include "sim_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <mutex>
#include <thread>

#include "dialogs/dialog_requests.h"
#include "dialogs/param_dlg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "recording_check.h"
#include "scripted_dialogs.h"
#include "resources/string_ids.h"

namespace gpr::test {
namespace {

constexpr uint16_t kCmdTraceRequest = 14;

struct Window {
    explicit Window(cusim::Config cfg = {}, int slot = 0, int channel = 0) : env(std::move(cfg)) {
        env.ctl.app.SetCurrent(slot, channel);
    }
    int Requests() { return env.Count(kCmdTraceRequest); }
    SimEnv env;
};

// The dialog shown offscreen, its own timer stopped: the test runs the ticks. Every tick is skipped while the
// unit is not connected: say so rather than fail later on a request count.
std::unique_ptr<CParamDlg> ShowStill(Window& w) {
    EXPECT_TRUE(w.env.connected) << "the simulated unit was not connected";
    auto dlg = std::make_unique<CParamDlg>(nullptr, w.env.ctl.app);
    dlg->previewTimer()->stop();
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    return dlg;
}

TEST(ParamDlgWindow, APressHoldsTheTicksUntilItsReleaseAndTheRampListDoesNot) {
    Window w;
    auto dlg = ShowStill(w);
    int requests = w.Requests();
    QSlider* slider = dlg->samplesSlider();
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    dlg->OnTimer();
    EXPECT_EQ(w.Requests(), requests);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    dlg->OnTimer();
    EXPECT_EQ(w.Requests(), ++requests);

    QComboBox* ramp = dlg->rampCombo();
    QTest::mousePress(ramp, Qt::LeftButton, {}, ramp->rect().center());  // opens the list
    ramp->hidePopup();                                                   // its window took the release
    dlg->OnTimer();
    EXPECT_EQ(w.Requests(), ++requests);
    EXPECT_TRUE(dlg->noiseTestButton()->isHidden());
    EXPECT_TRUE(dlg->antennaTestButton()->isHidden());
}

TEST(ParamDlgWindow, PreviewShowsNoTraceUntilATraceAndThePointerAfter) {
    Window w;
    w.env.ctl.Param(0, 0).m_nSamples = 400;
    w.env.ctl.Param(0, 0).m_nTimeZero = 100;
    auto dlg = ShowStill(w);
    const QRgb grey = qRgb(20, 20, 20);
    const QImage& img = dlg->previewImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(img.width() - 3, img.height() - 3), grey);

    dlg->OnTimer();
    const int y0 = 100 * img.height() / 400;
    EXPECT_EQ(dlg->previewImage().pixel(5, y0), qRgb(255, 0, 0));
    EXPECT_EQ(dlg->previewImage().pixel(dlg->previewImage().width() - 8, y0), qRgb(255, 0, 0));
    EXPECT_NE(dlg->previewImage().pixel(img.width() - 3, img.height() - 3), grey);

    // The pointer follows a drag on the area.
    QWidget* area = dlg->previewArea();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(50, area->height() / 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(50, area->height() / 2));
    EXPECT_EQ(dlg->model().m_nTimeZero, (area->height() / 2) * 400 / area->height());

    w.env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, kCmdTraceRequest});
    dlg->OnTimer();
    EXPECT_EQ(dlg->previewImage().pixel(5, y0), grey);
    EXPECT_TRUE(dlg->previewTimer()->isActive());  // a failing tick does not stop the preview
}

TEST(ParamDlgWindow, RealTimerTicksEvery200MsAfterTheLastTickEnded) {
    cusim::ControlUnit* unit = nullptr;
    cusim::Config cfg;
    // Every trace request is answered 600 ms late.
    cfg.onCommand = [&unit](const cusim::CommandRecord& c) {
        if (c.cmd == kCmdTraceRequest && unit) unit->InjectFault({cusim::Fault::LateAnswer, 600, 0, 0, kCmdTraceRequest});
    };
    Window w(cfg);
    unit = w.env.unit.get();
    ASSERT_TRUE(unit->StartRealTime());
    CParamDlg dlg(nullptr, w.env.ctl.app);
    EXPECT_TRUE(dlg.previewTimer()->isSingleShot());
    EXPECT_EQ(dlg.previewTimer()->interval(), 200);
    EXPECT_TRUE(dlg.previewTimer()->isActive());

    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> requests;
    auto service = dlg.model().acquire;
    dlg.model().acquire = [&](int16_t* dst, int capacity) {
        const auto begin = Clock::now();
        EXPECT_FALSE(dlg.previewTimer()->isActive());
        service(dst, capacity);
        // Every tick lasts longer than the interval, so a timer that ran on through it would start the next
        // one at once. The late answer alone does not make sure of that: a simulator that lags behind the
        // wall clock on a busy machine sends it sooner.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        requests.emplace_back(begin, Clock::now());
    };
    const uint32_t t0 = GetTickCount();
    while (requests.size() < 3 && TickElapsed(t0, GetTickCount()) < 20000) QTest::qWait(20);
    dlg.reject();
    unit->Stop();
    ASSERT_GE(requests.size(), 3u);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].first - requests[i - 1].second, std::chrono::milliseconds(200));
    EXPECT_EQ(w.env.ctl.state.m_bMeasError[kMeasErrCode02], false);
}

TEST(ParamDlgWindow, AStartWhileOpenEndsItAsCancel) {
    for (bool viaOk : {false, true}) {
        SCOPED_TRACE(viaOk);
        Window w;
        w.env.ctl.UseChannels({{0, 0}});
        CParamDlg dlg(nullptr, w.env.ctl.app);
        CMeasParam before;
        int requests = 0;
        QTimer::singleShot(0, &dlg, [&] {
            ASSERT_TRUE(w.env.ctl.Start());
            before = w.env.ctl.Param(0, 0);
            requests = w.Requests();
            dlg.samplesEdit()->setText("1000");
            if (viaOk) dlg.accept();
        });
        bool hung = false;  // a hang guard only: the next tick ends it within 200 ms
        QTimer::singleShot(10000, &dlg, [&] {
            hung = true;
            dlg.reject();
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_FALSE(hung);
        EXPECT_EQ(w.Requests(), requests);
        EXPECT_EQ(w.env.ctl.Param(0, 0).m_nSamples, before.m_nSamples);
        EXPECT_EQ(w.env.ctl.notices.Saw(IDS_PROFILE_OPEN), viaOk);
        w.env.ctl.Stop();
        w.env.ctl.Close();
    }
}

TEST(ParamDlgWindow, RunParamDlgRefusesWhileMeasuringAndOnASlotWithTraces) {
    Window w(cusim::Config{}, 1, 1);
    gpr::test::ScriptedDialogs dialogs;
    dialogs.AnswerCancel(DialogId::MeasurementSettings);
    w.env.ctl.state.m_bMeasuring = true;
    EXPECT_FALSE(RunParamDlg(nullptr, w.env.ctl.app, dialogs));
    w.env.ctl.state.m_bMeasuring = false;
    for (int channel : {1, 0}) {  // the edited channel, and its partner whose header takes the slot's values
        w.env.ctl.Channel(1, channel).m_nLastTrace = 3;
        EXPECT_FALSE(RunParamDlg(nullptr, w.env.ctl.app, dialogs));
        w.env.ctl.Channel(1, channel).m_nLastTrace = 0;
    }
    EXPECT_EQ(w.env.ctl.notices.CountId(IDS_PROFILE_OPEN), 3u);
    EXPECT_EQ(w.Requests(), 0);
    EXPECT_TRUE(dialogs.Shown().empty());

    EXPECT_TRUE(RunParamDlg(nullptr, w.env.ctl.app, dialogs));
    EXPECT_EQ(dialogs.Count(DialogId::MeasurementSettings), 1);
}

TEST(ParamDlgWindow, RunParamDlgTellsWhenAStartEndedIt) {
    Window w;
    w.env.ctl.UseChannels({{0, 0}});
    gpr::test::ScriptedDialogs dialogs;  // the real dialog: the start must end its loop
    dialogs.Answer(DialogId::MeasurementSettings, [](DialogRequest& r) { return r.show(r.parent); });
    QTimer::singleShot(0, [&w] { ASSERT_TRUE(w.env.ctl.Start()); });
    bool hung = false;  // a hang guard only: the next tick ends it within 200 ms
    QTimer::singleShot(10000, [&hung] {
        hung = true;
        if (auto* dlg = qobject_cast<CParamDlg*>(QApplication::activeModalWidget())) dlg->reject();
    });
    EXPECT_FALSE(RunParamDlg(nullptr, w.env.ctl.app, dialogs));
    EXPECT_FALSE(hung);
    w.env.ctl.Stop();
    w.env.ctl.Close();
}

// What the dialog opens from its own loop runs through its runner too: a script
// answers it, and a signal would end it as Cancel.
TEST(ParamDlgWindow, ThePresetNameAndTheHiddenTestsRunThroughTheRunner) {
    Window w;
    gpr::test::ScriptedDialogs dialogs;
    dialogs.Answer(DialogId::PresetName, [](DialogRequest& r) {
        const StringEntryPrompt* prompt = gpr::test::ScriptedDialogs::ModelOf<StringEntryPrompt>(r);
        EXPECT_EQ(prompt ? prompt->caption : "", "Enter new preset name");
        return DialogResult{QDialog::Accepted, "north field"};
    });
    dialogs.AnswerCancel(DialogId::NoiseTest);
    dialogs.AnswerCancel(DialogId::AntennaTest);
    CParamDlg dlg(nullptr, w.env.ctl.app, &dialogs);
    dlg.previewTimer()->stop();
    CMeasParamSet& presets = w.env.ctl.app.State().m_measParams;
    const int before = presets.PresetCount();
    dlg.saveAsPresetButton()->click();
    EXPECT_EQ(presets.PresetCount(), before + 1);
    EXPECT_EQ(dlg.presetNameEdit()->text(), "north field");
    dialogs.AnswerCancel(DialogId::PresetName);
    dlg.saveAsPresetButton()->click();
    EXPECT_EQ(presets.PresetCount(), before + 1);
    dlg.noiseTestButton()->click();
    dlg.antennaTestButton()->click();
    EXPECT_EQ(dialogs.Shown(), (std::vector<DialogId>{DialogId::PresetName, DialogId::PresetName, DialogId::NoiseTest,
                                                      DialogId::AntennaTest}));
}

TEST(ParamDlgWindow, AFailingFieldKeepsTheDialogOpenAndCancelKeepsWhatTheTicksWrote) {
    Window w;
    auto dlg = ShowStill(w);
    dlg->previewTimer()->start();
    dlg->samplesSlider()->triggerAction(QAbstractSlider::SliderToMaximum);  // 2048 samples
    dlg->OnTimer();
    EXPECT_EQ(w.env.ctl.Param(0, 0).m_nSamples, 2048);
    dlg->separationEdit()->setText("x");
    dlg->accept();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_TRUE(dlg->previewTimer()->isActive());
    EXPECT_TRUE(dlg->separationEdit()->hasFocus());
    EXPECT_TRUE(w.env.ctl.notices.Count() == 1u && w.env.ctl.notices.Notices()[0].text == "Enter a number.");
    dlg->reject();
    EXPECT_EQ(w.env.ctl.Param(0, 0).m_nSamples, 2048);
}

// The number fields let the operator type: the tick uses a field's last committed value (Enter or the
// focus leaving it), never the text being typed, and a committed value is checked once.
TEST(ParamDlgWindow, TicksUseTheCommittedValueNeverTheTextBeingTyped) {
    Window w;
    w.env.ctl.Param(0, 0).m_nSamples = 256;
    auto dlg = ShowStill(w);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QLineEdit* samples = dlg->samplesEdit();
    samples->setFocus();
    ASSERT_TRUE(samples->hasFocus());
    auto leaveField = [&] {
        dlg->stacksEdit()->setFocus();
        samples->setFocus();
    };
    const int requests = w.Requests();

    QTest::keyClick(samples, Qt::Key_A, Qt::ControlModifier);
    std::string typed;
    for (char c : std::string("512")) {
        QTest::keyClick(samples, c);
        typed += c;
        dlg->OnTimer();
        EXPECT_EQ(samples->text().toStdString(), typed);
        EXPECT_EQ(w.env.ctl.Param(0, 0).m_nSamples, 256) << "after " << typed;
        EXPECT_EQ(dlg->samplesSlider()->value(), 256);
    }
    EXPECT_EQ(w.env.ctl.notices.Count(), 0u);
    EXPECT_EQ(w.Requests(), requests + 3);  // the preview went on meanwhile
    leaveField();
    // Committed: the time window and the slider follow at once, the next tick writes it.
    EXPECT_EQ(dlg->model().m_nSamples, 512);
    const ParamDlgModel& m = dlg->model();
    EXPECT_EQ(m.ctl.timeWindow, CFormat("%.6g", static_cast<double>(static_cast<float>(
                                                    m.m_nFreqSteps * m.m_dBaseInterval * 512 * 1000.0))));
    EXPECT_EQ(dlg->samplesSlider()->value(), 512);
    dlg->OnTimer();
    EXPECT_EQ(w.env.ctl.Param(0, 0).m_nSamples, 512);
    EXPECT_EQ(samples->text(), "512");

    // Cleared and typed into: no message while typing, one when an empty field is committed, and the last
    // good value back in the field.
    QTest::keyClick(samples, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(samples, Qt::Key_Backspace);
    dlg->OnTimer();
    QTest::keyClick(samples, '9');
    dlg->OnTimer();
    QTest::keyClick(samples, Qt::Key_Backspace);
    dlg->OnTimer();
    EXPECT_EQ(w.env.ctl.notices.Count(), 0u);
    EXPECT_EQ(samples->text(), "");
    leaveField();
    ASSERT_EQ(w.env.ctl.notices.Count(), 1u);
    EXPECT_EQ(w.env.ctl.notices.Notices()[0].text, "Enter an integer.");
    EXPECT_EQ(samples->text(), "512");
    // A committed count out of range is brought into it, without a message.
    QTest::keyClick(samples, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(samples, "9");
    dlg->stacksEdit()->setFocus();
    EXPECT_EQ(samples->text(), "80");
    EXPECT_EQ(w.env.ctl.notices.Count(), 1u);
    // Stacks the same way: the stacking time follows the commit.
    QLineEdit* stacks = dlg->stacksEdit();
    QTest::keyClick(stacks, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(stacks, "100");
    dlg->OnTimer();
    EXPECT_EQ(w.env.ctl.notices.Count(), 1u);
    samples->setFocus();
    EXPECT_EQ(stacks->text(), "64");
    EXPECT_EQ(dlg->model().ctl.stackingTime, CFormat("%.15g", 64 * 80 * 0.00001));
}

TEST(ParamDlgWindow, OneSlotUnitHidesTheSensorAndOkClearsBothFlags) {
    cusim::Config cfg;
    cfg.model = cusim::Model::T4R;
    Window w(cfg);
    ASSERT_TRUE(w.env.connected);
    w.env.ctl.Param(0, 0).m_bEmSensor = true;
    w.env.ctl.Param(0, 1).m_bEmSensor = true;
    auto dlg = ShowStill(w);
    EXPECT_TRUE(dlg->emSensorCheck()->isHidden());
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(w.env.ctl.Param(0, 0).m_bEmSensor);
    EXPECT_FALSE(w.env.ctl.Param(0, 1).m_bEmSensor);
}

std::string HeaderValue(const std::string& rad, const std::string& key) {
    const std::string text = "\r\n" + rad;
    const size_t p = text.find("\r\n" + key);
    if (p == std::string::npos) return {};
    const size_t b = p + key.size();
    return rad.substr(b, rad.find("\r\n", b) - b);
}

// Settings stored on channel 2 reach the unit and both headers of the slot.
TEST(ParamDlgEndToEnd, ChannelTwoSettingsReachTheUnitAndBothHeaders) {
    Window w(cusim::Config{}, 2, 1);
    w.env.ctl.UseChannels({{2, 0}, {2, 1}});
    w.env.ctl.state.m_measParams.m_nTrigType = 0x80;
    {
        auto dlg = ShowStill(w);
        dlg->samplesEdit()->setText("1024");
        dlg->trigIntervalEdit()->setText("0.0625");
        dlg->accept();
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
    }
    ASSERT_FALSE(w.env.ctl.state.m_measParams.m_bAutostack);
    ASSERT_TRUE(w.env.unit->StartRealTime());
    ASSERT_TRUE(w.env.ctl.Start());
    ASSERT_TRUE(w.env.ctl.state.m_bMeasuring);
    const uint32_t t0 = GetTickCount();
    while (TickElapsed(t0, GetTickCount()) < 800) {
        w.env.ctl.Pump();
        SleepMs(5);
    }
    ASSERT_TRUE(w.env.ctl.Stop());
    w.env.ctl.Pump();
    const cusim::SlotState slot = w.env.unit->Slot(2);
    std::string rd3[2];
    for (int ch : {0, 1}) rd3[ch] = w.env.ctl.Channel(2, ch).m_strRd3Path;
    w.env.ctl.Close();
    w.env.unit->Stop();

    EXPECT_EQ(slot.samples, 1024u);
    EXPECT_EQ(slot.traceInterval, 64u);  // 0.0625 s x 1024
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        const std::string rad = ReadFileBytes(rd3[ch].substr(0, rd3[ch].size() - 4) + ".rad");
        EXPECT_EQ(HeaderValue(rad, "SAMPLES:"), "1024");
        EXPECT_EQ(HeaderValue(rad, "FREQUENCY STEPS:"), std::to_string(slot.freqSteps));
        EXPECT_EQ(HeaderValue(rad, "STACKS:"), std::to_string(1 << slot.stacksExponent));
        EXPECT_DOUBLE_EQ(std::stod(HeaderValue(rad, "TIME INTERVAL:")) * 1024, slot.traceInterval);
        const int traces = std::stoi(HeaderValue(rad, "LAST TRACE:"));
        EXPECT_GT(traces, 3);
        EXPECT_EQ(ReadFileBytes(rd3[ch]).size(), static_cast<size_t>(traces) * 1024 * 2);
    }
}

// Slot A channel 1 in use, one wheel of the ticks per metre given, the trigger on it or on time.
CMeasParamSet& OneChannelOnOneWheel(Window& w, double ticksPerMetre, bool wheelTrigger) {
    CMeasParamSet& ps = w.env.ctl.state.m_measParams;
    w.env.ctl.UseChannels({{0, 0}});
    ps.m_wheels.clear();
    ps.AddWheel(CWheel("w", ticksPerMetre, 1));
    ps.m_nTrigType = wheelTrigger ? 0 : 0x80;
    return ps;
}

// Slot A's records written to "last_used_param" and read back, as at an exit and the next start.
void ThroughLastUsedParams(Window& w) {
    CMeasParamSet& ps = w.env.ctl.state.m_measParams;
    const std::string folder = w.env.ctl.dir.Path() + "/settings";
    ASSERT_TRUE(CreateFolders(folder));
    {
        CMeasParamSet file(folder, CMeasParamSet::Deferred{});
        for (int ch : {0, 1}) file.m_param[0][ch] = ps.m_param[0][ch];
        ASSERT_TRUE(file.SaveLastUsedParams());
    }
    CMeasParamSet read(folder, CMeasParamSet::Deferred{});
    ASSERT_TRUE(read.LoadLastUsedParams());
    for (int ch : {0, 1}) ps.m_param[0][ch] = read.m_param[0][ch];
}

// The interval stored and written is the one the unit runs: a time interval that is not whole ticks of
// 1/1024 s is kept as the ticks the unit gets, typed in the dialog (which shows the value it kept) or read
// from a settings file; a distance interval from a file likewise in whole ticks of the trigger's wheel.
TEST(ParamDlgEndToEnd, TheHeaderStatesTheIntervalTheUnitRuns) {
    struct Case {
        const char* what;
        bool typed;  // else through "last_used_param"
        bool wheel;  // 1000 ticks per metre
        double value;
        uint32_t ticks;
        const char* shown;  // the dialog's field when it opens again
    };
    const Case cases[] = {
        {"0.0001 s typed", true, false, 0.0001, 1, "0.000977"},
        {"0.0015 s typed", true, false, 0.0015, 1, "0.000977"},
        {"0.1 s typed", true, false, 0.1, 102, "0.099609"},
        {"0.0001 s from the file", false, false, 0.0001, 1, "0.000977"},
        {"0.0015 s from the file", false, false, 0.0015, 1, "0.000977"},
        {"0.1 s from the file", false, false, 0.1, 102, "0.099609"},
        {"0.0001 m from the file", false, true, 0.0001, 1, "0.001000"},
        {"0.0123 m from the file", false, true, 0.0123, 12, "0.012000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        CMeasParamSet& ps = OneChannelOnOneWheel(w, 1000.0, c.wheel);
        if (c.typed) {
            auto dlg = ShowStill(w);
            dlg->trigIntervalEdit()->setText(QString::number(c.value));
            dlg->accept();
            ASSERT_EQ(dlg->result(), QDialog::Accepted);
        } else {
            // "last_used_param" written with the value, and read back into the slot's records.
            for (CMeasParam& p : ps.m_param[0]) (c.wheel ? p.m_dDistInterval : p.m_dTimeInterval) = c.value;
            ASSERT_NO_FATAL_FAILURE(ThroughLastUsedParams(w));
            ASSERT_EQ(c.wheel ? ps.m_param[0][0].m_dDistInterval : ps.m_param[0][0].m_dTimeInterval, c.value);
        }
        ASSERT_TRUE(w.env.ctl.Start());
        ASSERT_TRUE(w.env.ctl.state.m_bMeasuring);
        const std::string rd3 = w.env.ctl.Channel(0, 0).m_strRd3Path;
        const std::string rad = ReadFileBytes(rd3.substr(0, rd3.size() - 4) + ".rad");  // written at the start
        ASSERT_TRUE(w.env.ctl.Stop());
        const uint32_t sent = w.env.unit->Slot(0).traceInterval;
        EXPECT_EQ(sent, c.ticks);
        const double perTick = c.wheel ? 1000.0 : 1024.0;
        const double written = RadValue(rad, c.wheel ? "DISTANCE INTERVAL" : "TIME INTERVAL");
        EXPECT_NEAR(written * perTick, sent, 1e-3) << rad;
        w.env.ctl.Close();
        // The settings keep it, and the dialog shows what it keeps.
        auto again = ShowStill(w);
        EXPECT_EQ(again->trigIntervalEdit()->text().toStdString(), c.shown);
    }
}

// A whole-tick interval is kept as those ticks: OK on the unchanged dialog (the field as it shows right after
// the first OK, before any start), a settings-file round trip and the start all give the ticks first typed.
// Kept with six decimals, about half of all tick counts print a hair below their tick.
TEST(ParamDlgEndToEnd, AKeptIntervalKeepsItsTicksThroughOkAndTheSettingsFile) {
    struct Case {
        const char* what;
        bool wheel;  // 412.35 ticks per metre
        const char* typed;
        uint32_t ticks;
    };
    const Case cases[] = {
        {"0.02 s", false, "0.02", 20},
        {"0.002 s", false, "0.002", 2},
        {"0.1 s", false, "0.1", 102},
        {"3 ticks of the wheel", true, "0.0073", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        CMeasParamSet& ps = OneChannelOnOneWheel(w, 412.35, c.wheel);
        const auto interval = [&] { return c.wheel ? ps.m_param[0][0].m_dDistInterval : ps.m_param[0][0].m_dTimeInterval; };
        const double perTick = c.wheel ? 412.35 : 1024.0;
        {
            auto dlg = ShowStill(w);
            dlg->trigIntervalEdit()->setText(c.typed);
            dlg->accept();
            ASSERT_EQ(dlg->result(), QDialog::Accepted);
        }
        EXPECT_NEAR(interval() * perTick, c.ticks, 1e-9);
        for (int ok = 0; ok < 2; ++ok) {
            auto dlg = ShowStill(w);
            dlg->accept();
            ASSERT_EQ(dlg->result(), QDialog::Accepted);
            EXPECT_NEAR(interval() * perTick, c.ticks, 1e-9) << "after OK " << ok + 2;
        }
        // "last_used_param" written and read back, as at an exit and the next start.
        ASSERT_NO_FATAL_FAILURE(ThroughLastUsedParams(w));
        {
            auto dlg = ShowStill(w);
            dlg->accept();
            ASSERT_EQ(dlg->result(), QDialog::Accepted);
        }
        EXPECT_NEAR(interval() * perTick, c.ticks, 1e-9) << "after the settings file and an OK";
        ASSERT_TRUE(w.env.ctl.Start());
        ASSERT_TRUE(w.env.ctl.Stop());
        EXPECT_EQ(w.env.unit->Slot(0).traceInterval, c.ticks);
        w.env.ctl.Close();
    }
}

}  // namespace
}  // namespace gpr::test
