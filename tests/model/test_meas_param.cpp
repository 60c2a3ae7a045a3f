/*
 * Tests for CMeasParam, the per-channel measurement record, and CMeasParamSet, which holds the 8 ×
 * 2 channel records, antenna presets, wheels, system calibration and global settings, loaded from
 * and saved to files in a folder. A set built on an empty folder shows four notices in a fixed
 * order, falls back to defaults and writes all four files when destroyed; the NoFiles tag builds
 * one without files for the accessor tests. The other tests fix the bounds of indexed accessors,
 * the sign and unit conversions, and how deleting a wheel shifts the trigger index.
 */
#include <gtest/gtest.h>

#include "model/meas_param.h"
#include "platform/notifier.h"
#include "recording_notifier.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::TempDir;

namespace {
struct ScopedNotifier {
    RecordingNotifier rec;
    // The previous notifier is saved before the constructor installs the recorder, so the
    // destructor restores whatever was there, not null.
    Notifier* old = GetNotifier();
    ScopedNotifier() { SetNotifier(&rec); }
    ~ScopedNotifier() { SetNotifier(old); }
};

// Compares every field this file checks, for both Copy and the default preset.
void ExpectSame(const CMeasParam& a, const CMeasParam& b) {
    EXPECT_EQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_bEnabled, b.m_bEnabled);
    EXPECT_EQ(a.m_bEmSensor, b.m_bEmSensor);
    EXPECT_EQ(a.m_fAntSeparation, b.m_fAntSeparation);
    EXPECT_EQ(a.m_nFreqSteps, b.m_nFreqSteps);
    EXPECT_EQ(a.m_nRampIndex, b.m_nRampIndex);
    EXPECT_EQ(a.m_nSamples, b.m_nSamples);
    EXPECT_EQ(a.m_nSignalPos, b.m_nSignalPos);
    EXPECT_EQ(a.m_nStacks, b.m_nStacks);
    EXPECT_EQ(a.m_dDistInterval, b.m_dDistInterval);
    EXPECT_EQ(a.m_dTimeInterval, b.m_dTimeInterval);
    EXPECT_EQ(a.m_nTimeZero, b.m_nTimeZero);
}
}  // namespace

TEST(MeasParam, RecordDefaultsAndDefaultPreset) {
    CMeasParam p;
    EXPECT_EQ(p.m_strName, "New preset");
    EXPECT_FALSE(p.m_bEnabled);
    EXPECT_FALSE(p.m_bEmSensor);
    EXPECT_FLOAT_EQ(p.m_fAntSeparation, 0.1f);
    EXPECT_EQ(p.m_nFreqSteps, 2);
    EXPECT_EQ(p.m_nRampIndex, 1);
    EXPECT_EQ(p.m_nSamples, 400);
    EXPECT_EQ(p.m_nSignalPos, 2048);
    EXPECT_EQ(p.m_nStacks, 2);
    EXPECT_DOUBLE_EQ(p.m_dDistInterval, 0.2);
    EXPECT_DOUBLE_EQ(p.m_dTimeInterval, 1.0);
    EXPECT_EQ(p.m_nTimeZero, 30);

    // The default preset differs from a freshly built record in name, enabled flag, separation,
    // frequency steps, signal position and intervals.
    CMeasParam d = DefaultPreset();
    EXPECT_EQ(d.m_strName, "500 MHz shielded");
    EXPECT_TRUE(d.m_bEnabled);
    EXPECT_FLOAT_EQ(d.m_fAntSeparation, 0.16f);
    EXPECT_EQ(d.m_nFreqSteps, 8);
    EXPECT_EQ(d.m_nSignalPos, 128);
    EXPECT_DOUBLE_EQ(d.m_dDistInterval, 0.1);
    EXPECT_DOUBLE_EQ(d.m_dTimeInterval, 0.1);

    CMeasParam c;
    c.Copy(d);
    ExpectSame(c, d);

    CWheel w;
    EXPECT_EQ(w.m_strName, "");
    EXPECT_DOUBLE_EQ(w.m_dCalibration, 442.7);
    EXPECT_EQ(w.m_nDirection, 1);
}

TEST(MeasParamSet, FirstStartWithoutFilesShowsMessagesInOrderAndUsesDefaults) {
    TempDir dir;
    ScopedNotifier n;
    {
        // The folder does not exist yet, so every file read fails and each failure shows one
        // notice.
        CMeasParamSet set(dir.File("Drovanik"));
        auto notices = n.rec.Notices();
        ASSERT_EQ(notices.size(), 4u);
        EXPECT_EQ(notices[0].stringId, 133u);
        EXPECT_EQ(notices[0].text, "Load measurement parameters fail");
        EXPECT_EQ(notices[1].stringId, 134u);
        EXPECT_EQ(notices[2].stringId, 135u);
        EXPECT_EQ(notices[2].text, "Couldn't read antenna presets. Using simple defaults.");
        EXPECT_EQ(notices[3].stringId, 136u);

        EXPECT_EQ(set.m_nCountry, 0);
        EXPECT_FALSE(set.m_bBeeper);
        EXPECT_EQ(set.m_nMissedTraceMode, 1);
        EXPECT_FALSE(set.m_bAutostack);
        EXPECT_FALSE(set.m_bBidirectional);
        EXPECT_TRUE(set.m_bDcMeasFilt);
        EXPECT_EQ(set.m_nEthCorr, 0);
        EXPECT_EQ(set.m_nWheelSource, 0);
        EXPECT_EQ(set.m_nTrigType, 0);
        EXPECT_EQ(set.m_nMeasDirection, 0);
        // The stored direction stays 0; MeasDirectionSign reads it as +1.
        EXPECT_EQ(set.MeasDirectionSign(), 1);  // the stored 0 is used as +1
        EXPECT_EQ(set.m_strUnits, "");
        ASSERT_EQ(set.PresetCount(), 1);
        ExpectSame(*set.PresetAt(0), DefaultPreset());
        EXPECT_EQ(set.WheelCount(), 0);
        // Trigger 0 names wheel 0, which does not exist on a first start.
        EXPECT_EQ(set.WheelAt(set.m_nTrigType), nullptr);
        ExpectSame(set.m_param[7][1], CMeasParam());
        EXPECT_EQ(set.m_strWheelPath, dir.File("Drovanik/wheel_presets"));
        // Cleared so that only messages from destruction are counted below.
        n.rec.Clear();
    }
    // Saving at exit creates the files and shows no message.
    EXPECT_EQ(n.rec.Count(), 0u);  // all four saved at exit
    for (const char* f : {"last_used_param", "preset_param", "global_settings", "wheel_presets"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("Drovanik/") + f))) << f;
}

TEST(MeasParamSet, SysCalAndAccessorsAreBounded) {
    CMeasParamSet set{CMeasParamSet::NoFiles{}};
    set.SetSysCal(7, 3, 0.025);
    set.SetSysCal(0, 0, 0.5);
    EXPECT_DOUBLE_EQ(set.SysCal(7, 3), 0.025);
    EXPECT_DOUBLE_EQ(set.SysCal(0, 0), 0.5);
    // Slots run 0..7 and ramps 0..3; each pair lies just outside one bound, and 65535 checks a
    // large ramp.
    struct { int slot, ramp; } outside[] = {{-1, 0}, {8, 0}, {0, -1}, {0, 4}, {0, 65535}, {7, 4}};
    for (auto o : outside) {
        set.SetSysCal(o.slot, o.ramp, 99.0);  // ignored, and nothing near it changes
        // An out-of-range read returns 0.0 rather than failing.
        EXPECT_EQ(set.SysCal(o.slot, o.ramp), 0.0) << o.slot << "," << o.ramp;
    }
    EXPECT_DOUBLE_EQ(set.SysCal(7, 3), 0.025);
    EXPECT_DOUBLE_EQ(set.SysCal(0, 0), 0.5);

    // ParamAt returns the address of the stored record for slot 0..7 and channel 0..1, and null
    // outside them.
    EXPECT_EQ(set.ParamAt(7, 1), &set.m_param[7][1]);
    EXPECT_EQ(set.ParamAt(8, 0), nullptr);
    EXPECT_EQ(set.ParamAt(0, 2), nullptr);
    EXPECT_EQ(set.ParamAt(-1, 0), nullptr);

    set.AddWheel(CWheel("w", 100.0, -1));
    EXPECT_NE(set.WheelAt(0), nullptr);
    EXPECT_EQ(set.WheelAt(1), nullptr);
    EXPECT_EQ(set.WheelAt(-1), nullptr);
    EXPECT_EQ(set.WheelAt(255), nullptr);
    EXPECT_EQ(set.PresetAt(1), nullptr);
}

TEST(MeasParamSet, MeasDirectionAndWheelValuesAsUsed) {
    CMeasParamSet set{CMeasParamSet::NoFiles{}};
    // Negative values give -1, zero and positive give +1, and the stored value is not rewritten.
    struct { int16_t stored; int used; } dirs[] = {{0, 1}, {1, 1}, {-1, -1}, {5, 1}, {-7, -1}};
    for (auto d : dirs) {
        set.m_nMeasDirection = d.stored;
        EXPECT_EQ(set.MeasDirectionSign(), d.used) << d.stored;
        EXPECT_EQ(set.m_nMeasDirection, d.stored);
    }
    // A calibration of zero or below is replaced by 442.7, the same value a default wheel gets.
    EXPECT_DOUBLE_EQ(CWheel("a", 0.0, 1).UsableCalibration(), 442.7);
    EXPECT_DOUBLE_EQ(CWheel("a", -3.0, 1).UsableCalibration(), 442.7);
    EXPECT_DOUBLE_EQ(CWheel("a", 380.5, 1).UsableCalibration(), 380.5);
    EXPECT_EQ(CWheel("a", 1, 0).DirectionSign(), 1);
    EXPECT_EQ(CWheel("a", 1, -1).DirectionSign(), -1);
}

TEST(MeasParamSet, UnitFactorAndName) {
    CMeasParamSet set{CMeasParamSet::NoFiles{}};
    // Only exactly "F" and "I" select feet (0.3048 m) and inches (0.0254 m); lower case, longer
    // words and trailing blanks all fall back to metres with factor 1.
    struct { const char* units; float factor; const char* name; } rows[] = {
        {"F", 0.3048f, "feet"}, {"I", 0.0254f, "inches"}, {"", 1.0f, "meters"},
        {"M", 1.0f, "meters"},  {"f", 1.0f, "meters"},    {"Feet", 1.0f, "meters"}, {"F ", 1.0f, "meters"},
    };
    for (auto r : rows) {
        set.m_strUnits = r.units;
        EXPECT_EQ(set.UnitFactor(), r.factor) << r.units;
        EXPECT_EQ(set.UnitName(), r.name) << r.units;
    }
}

TEST(MeasParamSet, PresetAndWheelAddDeleteAtTheEdges) {
    CMeasParamSet set{CMeasParamSet::NoFiles{}};
    ASSERT_EQ(set.PresetCount(), 1);
    CMeasParam mine;
    mine.m_strName = "A";
    // AddPreset stores a copy, so the later changes to mine do not reach the stored preset.
    set.AddPreset(mine);
    mine.m_strName = "changed after adding";
    mine.m_nSamples = 1;
    EXPECT_EQ(set.PresetAt(1)->m_strName, "A");
    EXPECT_EQ(set.PresetAt(1)->m_nSamples, 400);
    mine.m_strName = "B";
    set.AddPreset(mine);

    // An index equal to the count, a negative one and a far one are ignored and the count stays 3.
    set.DeletePreset(3);   // == count
    set.DeletePreset(-1);  // no selection
    set.DeletePreset(1000);
    ASSERT_EQ(set.PresetCount(), 3);
    set.DeletePreset(0);  // first: the others move down in order
    ASSERT_EQ(set.PresetCount(), 2);
    EXPECT_EQ(set.PresetAt(0)->m_strName, "A");
    EXPECT_EQ(set.PresetAt(1)->m_strName, "B");
    set.DeletePreset(1);  // last
    ASSERT_EQ(set.PresetCount(), 1);
    EXPECT_EQ(set.PresetAt(0)->m_strName, "A");
    set.DeletePreset(0);
    EXPECT_EQ(set.PresetCount(), 0);
    // Deleting from an empty list does nothing.
    set.DeletePreset(0);
    EXPECT_EQ(set.PresetCount(), 0);

    for (const char* name : {"w0", "w1", "w2"}) set.AddWheel(CWheel(name, 400.0, 1));
    // The trigger names w2, the last of the three wheels.
    set.m_nTrigType = 2;
    set.DeleteWheel(3);
    set.DeleteWheel(-1);
    ASSERT_EQ(set.WheelCount(), 3);
    set.DeleteWheel(1);
    ASSERT_EQ(set.WheelCount(), 2);
    EXPECT_EQ(set.WheelAt(1)->m_strName, "w2");
    // The trigger follows its wheel down.
    EXPECT_EQ(set.m_nTrigType, 1);
    EXPECT_EQ(set.WheelAt(set.m_nTrigType)->m_strName, "w2");
    // Its own wheel deleted: the index stays and names past the end (the start's fallback).
    set.DeleteWheel(1);
    EXPECT_EQ(set.m_nTrigType, 1);
    EXPECT_EQ(set.WheelAt(set.m_nTrigType), nullptr);
    set.AddWheel(CWheel("w3", 400.0, 1));
    // Time and key triggers are no wheel index and never move.
    for (uint8_t trig : {uint8_t{0x80}, uint8_t{0xFF}}) {
        set.m_nTrigType = trig;
        // Deleting wheel 0 leaves these trigger values alone; a wheel is added back each round, so
        // the count stays 2.
        set.DeleteWheel(0);
        EXPECT_EQ(set.m_nTrigType, trig);
        set.AddWheel(CWheel("w", 400.0, 1));
    }
    ASSERT_EQ(set.WheelCount(), 2);
    set.DeleteWheel(0);
    set.DeleteWheel(0);
    EXPECT_EQ(set.WheelCount(), 0);
}
