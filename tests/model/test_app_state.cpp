/*
 * Tests for CAppState, the shared record of measurement state: its construction defaults, the
 * start-up clear step, the per-channel arrays, the lock objects, guarded adapter names,
 * registration as the global app and loading parameters from a folder. Each test builds its own
 * instance over a TempDir. Tests that call theApp() first register the instance with SetTheApp and
 * expect the registration to end when the instance is destroyed. The folder test constructs twice
 * on one path, so values changed by the first instance must reach the second through files.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "model/app_state.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::TempDir;

namespace {
// Builds a Setup whose first member is empty and whose second is the test's temporary folder; with
// it the parameter set holds only its single default preset.
CAppState::Setup NoFiles(const TempDir& dir) { return {"", dir.Path()}; }
}  // namespace

TEST(AppState, DefaultsAfterConstruction) {
    TempDir dir;
    CAppState app(NoFiles(dir));
    EXPECT_EQ(app.m_nScale, 1);
    EXPECT_EQ(app.m_fVelocity, 100.0f);
    EXPECT_EQ(app.m_pMarkerSet, nullptr);
    EXPECT_EQ(app.m_gpsPort, nullptr);
    EXPECT_EQ(app.gpr, nullptr);
    // The log object is named at construction but not opened; opening is left to the logger
    // itself.
    EXPECT_EQ(app.m_log.Name(), "log_cdk");
    EXPECT_FALSE(app.m_log.IsOpen());
    EXPECT_TRUE(app.m_adapterNames.empty());
    EXPECT_EQ(app.m_measParams.PresetCount(), 1);  // no files: the default preset
    EXPECT_FALSE(app.m_bMeasuring);
    EXPECT_FALSE(app.pisOn);
    EXPECT_FALSE(app.m_bEnableCuCheck);
    EXPECT_FALSE(app.m_bViewOnly);
    EXPECT_FALSE(app.m_bUnitKeyLatch);
    EXPECT_EQ(app.m_nBattery, 0);
    EXPECT_EQ(app.m_nTagMultiplier, 0);
    EXPECT_EQ(app.m_nPosition, 0);
    EXPECT_EQ(app.m_nWheelSign, 0);
    // Every flag and counter array starts zeroed; the loops walk each array to its declared bound,
    // so a partly initialised array fails here.
    for (int i = 0; i < kMeasErrCount; ++i) EXPECT_FALSE(app.m_bMeasError[i]);
    for (int i = 0; i < kSlotCount; ++i) {
        EXPECT_EQ(app.m_nWorkload[i], 0);
        EXPECT_EQ(app.m_nTraceInterval[i], 0);
    }
    for (int i = 0; i < kChannelRecords; ++i) {
        EXPECT_EQ(app.m_nLastTraceNo[i], 0);
        EXPECT_EQ(app.m_nLastEmTraceNo[i], 0);
        EXPECT_FALSE(app.m_bResyncTrace[i]);
        EXPECT_FALSE(app.m_bContinueFile[i]);
    }
    // No GPS fix: everything zero, so signed coordinates are 0 too.
    EXPECT_EQ(app.m_dLatitude, 0.0);
    EXPECT_EQ(app.m_dLongitude, 0.0);
    EXPECT_EQ(app.m_fHdop, 0.0f);
    EXPECT_EQ(app.m_dFixTime, 0.0);
    EXPECT_EQ(app.m_strEW, "");
    EXPECT_EQ(app.m_strNS, "");
    // The locks exist from construction on, ten distinct ones.
    std::set<CCriticalSection*> locks{app.m_pLockPosition,  app.m_pLockKeyLatch, app.m_pLockStart,
                                      app.m_pLockEmData,    app.m_pLockGpsSentence, app.m_pLockGpsFix,
                                      app.m_pLockTraceData, app.m_pLockDataFile,  app.m_pLockDriver,
                                      app.m_pLockCounters};
    // A set drops duplicates, so a size of ten proves the ten pointers name distinct objects, and
    // the nullptr count proves none was left unset.
    EXPECT_EQ(locks.size(), 10u);
    EXPECT_EQ(locks.count(nullptr), 0u);
}

TEST(AppState, StartUpClearStep) {
    TempDir dir;
    CAppState app(NoFiles(dir));
    // Sets both fields the clear step should reset and two it should leave alone, so the test
    // shows the step is selective.
    for (auto& f : app.m_bMeasError) f = true;
    app.m_bMeasuring = true;
    for (bool& b : app.m_bContinueFile) b = true;
    app.m_nTimePosOffset = 77;
    app.m_bViewOnly = true;
    app.m_bResyncTrace[3] = true;  // not part of the clear step
    app.m_nLastTraceNo[5] = 12;

    app.ClearForStartUp();
    for (auto& f : app.m_bMeasError) EXPECT_FALSE(f);
    EXPECT_FALSE(app.m_bMeasuring);
    for (bool b : app.m_bContinueFile) EXPECT_FALSE(b);
    EXPECT_EQ(app.m_nTimePosOffset, 0);
    EXPECT_FALSE(app.m_bViewOnly);
    // The battery value is set to 600 by the clear step, although it was 0 before, so it is not
    // simply zeroed.
    EXPECT_EQ(app.m_nBattery, 600);
    EXPECT_TRUE(app.m_bResyncTrace[3]);
    EXPECT_EQ(app.m_nLastTraceNo[5], 12);
}

TEST(AppState, PerChannelArraysHoldSixteenSeparateEntries) {
    TempDir dir;
    CAppState app(NoFiles(dir));
    // The shown pairs fit slot * 2 + channel; (7, 1) gives 15, the last of 16 records for 8 slots
    // of 2 channels.
    EXPECT_EQ(ChannelIndex(0, 0), 0);
    EXPECT_EQ(ChannelIndex(0, 1), 1);
    EXPECT_EQ(ChannelIndex(1, 0), 2);
    EXPECT_EQ(ChannelIndex(7, 1), 15);
    EXPECT_EQ(std::size(app.m_nLastTraceNo), 16u);
    EXPECT_EQ(std::size(app.m_nLastEmTraceNo), 16u);
    EXPECT_EQ(std::size(app.m_bResyncTrace), 16u);
    EXPECT_EQ(std::size(app.m_bContinueFile), 16u);
    // Every slot and channel writes its own entry; none overwrites another (a short array would, and the
    // sanitizer build reports the overrun).
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c) {
            int i = ChannelIndex(s, c);
            // A distinct value per index makes any two indices sharing storage show up as a
            // mismatch on read-back.
            app.m_nLastTraceNo[i] = 1000 + i;
            app.m_nLastEmTraceNo[i] = 2000 + i;
            // The two boolean patterns differ between neighbouring entries, so a swapped or
            // shifted entry is caught.
            app.m_bResyncTrace[i] = (i % 3) == 0;
            app.m_bContinueFile[i] = (i % 2) == 1;
        }
    for (int i = 0; i < kChannelRecords; ++i) {
        EXPECT_EQ(app.m_nLastTraceNo[i], 1000 + i);
        EXPECT_EQ(app.m_nLastEmTraceNo[i], 2000 + i);
        EXPECT_EQ(app.m_bResyncTrace[i], (i % 3) == 0);
        EXPECT_EQ(app.m_bContinueFile[i], (i % 2) == 1);
    }
}

TEST(AppState, LocksAreReentrantAndExcludeOtherThreads) {
    TempDir dir;
    CAppState app(NoFiles(dir));
    // The connect path takes the start lock, then the driver lock, and the driver re-enters its own lock.
    ScopedLock start(app.m_pLockStart);
    ScopedLock driver(app.m_pLockDriver);
    // Taking the driver lock a second time on the same thread would block forever if the lock were
    // not reentrant.
    ScopedLock again(app.m_pLockDriver);
    // otherGotDriver starts true, so the later EXPECT_FALSE passes only if the thread actually ran
    // TryLock and failed.
    bool otherGotDriver = true, otherGotCounters = false;
    std::thread t([&] {
        otherGotDriver = app.m_pLockDriver->TryLock();
        if (otherGotDriver) app.m_pLockDriver->Unlock();
        // The counters lock is held by no one, so TryLock must succeed; it is released at once so
        // the lock is left free.
        otherGotCounters = app.m_pLockCounters->TryLock();
        if (otherGotCounters) app.m_pLockCounters->Unlock();
    });
    t.join();
    EXPECT_FALSE(otherGotDriver);
    EXPECT_TRUE(otherGotCounters);
}

TEST(AppState, AdapterNamesGoThroughTheDriverLock) {
    TempDir dir;
    CAppState app(NoFiles(dir));
    app.SetAdapterNames({"eth0", "enp3s0"});
    EXPECT_EQ(app.GetAdapterNames(), (std::vector<std::string>{"eth0", "enp3s0"}));
    // While another thread holds the driver lock, a writer waits for it.
    app.m_pLockDriver->Lock();
    std::atomic<bool> written{false};
    std::thread t([&] {
        app.SetAdapterNames({"wlan0"});
        written = true;
    });
    // 50 ms gives the writer time to run; written still false means it is blocked, not merely slow
    // to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written);
    app.m_pLockDriver->Unlock();
    t.join();
    // After the lock is released and the thread joined, the blocked write has gone through and
    // replaced both names.
    EXPECT_EQ(app.GetAdapterNames(), std::vector<std::string>{"wlan0"});
}

TEST(AppState, TheAppIsTheRegisteredRecordUntilItIsDestroyed) {
    TempDir dir;
    // No instance is registered before the block opens.
    EXPECT_EQ(TheAppOrNull(), nullptr);
    {
        CAppState app(NoFiles(dir));
        SetTheApp(&app);
        // theApp() returns a reference to the registered object, so the write through it lands in
        // app itself.
        EXPECT_EQ(&theApp(), &app);
        theApp().m_nTagInterval = 10;
        EXPECT_EQ(app.m_nTagInterval, 10);
    }
    // Leaving the block destroyed app, and the registration went with it.
    EXPECT_EQ(TheAppOrNull(), nullptr);
}

TEST(AppState, WithAFolderTheParametersComeFromItsFiles) {
    TempDir dir;
    {
        CAppState app({dir.File("cfg"), dir.Path()});
        EXPECT_EQ(app.m_strAppDataDir, dir.File("cfg"));
        // Changed only in memory; the second instance reading 255 shows the parameters were saved
        // when this one was destroyed.
        app.m_measParams.m_nTrigType = 255;
    }
    CAppState app({dir.File("cfg"), dir.Path()});
    EXPECT_EQ(app.m_measParams.m_nTrigType, 255);
}
