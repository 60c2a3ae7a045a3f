// Whole measurements through the controller and the simulated unit running in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "platform/sample_file.h"
#include "platform/text_file.h"
#include "recording_check.h"
#include "sim_env.h"

namespace gpr::test {
namespace {

int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
    return n;
}

TEST(EndToEnd, TimeModeRunStoresEveryTraceSent) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    const std::vector<std::pair<int, int>> used = {{0, 0}, {0, 1}, {1, 0}, {2, 1}};
    env.ctl.UseChannels({{0, 0}, {0, 1}, {1, 0}, {2, 1}});
    env.ctl.Param(0, 0).m_bEmSensor = true;
    for (int s = 0; s < 3; ++s) {
        env.ctl.Param(s, 0).m_dTimeInterval = 0.01;
        env.ctl.Param(s, 0).m_nSamples = 256;
    }
    env.ctl.state.m_measParams.m_nMissedTraceMode = 1;
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    ASSERT_TRUE(env.ctl.state.m_bMeasuring);
    env.unit->InjectFault({cusim::Fault::LoseMiddleFrame}, 300);
    env.unit->InjectFault({cusim::Fault::LoseLastFrame}, 600);
    env.unit->ScheduleKeyPress(400, 350);  // held across several status records
    env.unit->ScheduleKeyPress(1000, 100);
    const uint32_t t0 = GetTickCount();
    while (TickElapsed(t0, GetTickCount()) < 1500) {
        env.ctl.Pump();
        SleepMs(5);
    }
    ASSERT_TRUE(env.ctl.Stop());
    env.ctl.Pump();
    // The lost frames cost traces: the stop tells that, and nothing else.
    EXPECT_EQ(env.ctl.notices.Count(), 1u);
    EXPECT_EQ(env.ctl.notices.CountId(IDS_TRACES_LOST), 1u);
    std::map<std::pair<int, int>, std::string> mrk;
    for (auto [s, c] : used) mrk[{s, c}] = env.ctl.Channel(s, c).m_strRd3Path;
    const std::string emPath = env.ctl.state.m_radarData.m_emSensor[0].m_strPath;
    std::map<std::pair<int, int>, int32_t> counts;
    for (auto [s, c] : used) counts[{s, c}] = env.ctl.Channel(s, c).m_nLastTrace;
    std::map<std::pair<int, int>, std::string> markerPaths;
    for (auto [s, c] : used) markerPaths[{s, c}] = env.ctl.state.m_radarData.m_markers[s][c].m_strPath;
    env.ctl.Close();
    env.unit->Stop();

    const auto sent = env.unit->SentTraces();
    size_t lost = 0;
    for (const auto& t : sent) lost += t.lost;
    EXPECT_GT(lost, 0u);
    for (auto [s, c] : used) {
        SCOPED_TRACE(s * 10 + c);
        const auto expect = ExpectedRd3(sent, s, c, 10, 256);
        const auto got = Rd3Traces(mrk[{s, c}], 256);
        EXPECT_GT(got.size(), 50u);
        ASSERT_EQ(got.size(), expect.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expect[i]) << "trace " << i;
        EXPECT_EQ(counts[std::make_pair(s, c)], static_cast<int32_t>(got.size()));
        const std::string radPath = mrk[{s, c}].substr(0, mrk[{s, c}].size() - 4) + ".rad";
        EXPECT_NE(ReadFileBytes(radPath).find("LAST TRACE:" + std::to_string(got.size()) + "\r\n"),
                  std::string::npos);
        const std::string markers = ReadFileBytes(markerPaths[{s, c}]);
        EXPECT_EQ(CountLines(markers, "\t0\t1\r\n"), 2) << markers;
    }
    // One sensor line per trace of slot A's channel 0, numbered without gaps.
    const std::string em = ReadFileBytes(emPath);
    EXPECT_FALSE(em.empty());
    int32_t expectNo = -1;
    size_t lines = 0;
    for (size_t p = 0; p < em.size();) {
        const size_t e = em.find("\r\n", p);
        ASSERT_NE(e, std::string::npos);
        const int32_t no = std::stoi(em.substr(p, em.find('\t', p) - p));
        if (expectNo >= 0) {
            EXPECT_EQ(no, expectNo);
        }
        expectNo = no + 1;
        ++lines;
        p = e + 2;
    }
    EXPECT_GT(lines, 10u);
}

// Traces lost on the way, whatever lost them, are counted per channel and told once, at the stop: the
// counts are the zero traces that took their places in the files.
TEST(EndToEnd, LostTracesAreToldOnceAtTheStopWithTheirCounts) {
    struct Case {
        const char* name;
        std::function<void(SimEnv&)> inject;
        std::function<bool(const LinkLosses&)> cause;
    };
    const Case cases[] = {
        {"capture drop", [](SimEnv& e) { e.ctl.wire.DropToLink(7, true); },
         [](const LinkLosses& l) { return l.captureDrops == 7; }},
        {"missing frame", [](SimEnv& e) { e.unit->InjectFault({cusim::Fault::LoseMiddleFrame}, 0); },
         [](const LinkLosses& l) { return l.packetsIncomplete >= 1 && l.captureDrops == 0; }},
        {"packet gap", [](SimEnv& e) { e.ctl.wire.DropToLink(7, false); },
         [](const LinkLosses& l) { return l.packetsMissing >= 1 && l.captureDrops == 0; }},
    };
    const std::vector<std::pair<int, int>> used = {{0, 0}, {0, 1}, {1, 0}, {2, 1}};
    constexpr int kSamples = 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimEnv env;
        ASSERT_TRUE(env.connected);
        env.ctl.UseChannels({{0, 0}, {0, 1}, {1, 0}, {2, 1}});
        for (int s = 0; s < 3; ++s) {
            env.ctl.Param(s, 0).m_dTimeInterval = 0.01;
            env.ctl.Param(s, 0).m_nSamples = kSamples;  // slot A's packets take three frames
        }
        ASSERT_TRUE(env.unit->StartRealTime());
        ASSERT_TRUE(env.ctl.Start());
        const LinkLosses before = env.ctl.driver->link().assembler().Losses();
        // Traces before and after the loss: a loss at the very end would leave no gap to see.
        const auto stored = [&] {
            ScopedLock lock(env.ctl.state.m_pLockTraceData);  // the worker counts under it
            return env.ctl.Channel(2, 1).m_nLastTrace;
        };
        ASSERT_TRUE(env.ctl.PumpUntil([&] { return stored() > 20; }, 10000));
        c.inject(env);
        const int32_t at = stored();
        ASSERT_TRUE(env.ctl.PumpUntil([&] { return stored() > at + 40; }, 10000));
        EXPECT_EQ(env.ctl.notices.Count(), 0u);  // nothing while measuring
        ASSERT_TRUE(env.ctl.Stop());
        env.ctl.Pump();
        EXPECT_TRUE(c.cause(env.ctl.driver->link().assembler().Losses().Since(before)));
        std::map<std::pair<int, int>, std::string> paths;
        for (auto [s, ch] : used) paths[{s, ch}] = env.ctl.Channel(s, ch).m_strRd3Path;
        const auto notices = env.ctl.notices.Notices();
        env.ctl.Close();
        env.unit->Stop();

        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].stringId, IDS_TRACES_LOST);
        size_t total = 0;
        for (auto [s, ch] : used) {
            size_t zero = 0;
            for (const auto& t : Rd3Traces(paths[{s, ch}], kSamples))
                zero += std::all_of(t.begin(), t.end(), [](int16_t v) { return v == 0; });
            total += zero;
            const std::string named = std::to_string(zero) + " in slot " + static_cast<char>('A' + s) +
                                      " channel " + std::to_string(ch + 1);
            EXPECT_EQ(notices[0].text.find(named) != std::string::npos, zero > 0) << named << "\n" << notices[0].text;
            EXPECT_EQ(notices[0].text.find(std::string("slot ") + static_cast<char>('A' + s) + " channel " +
                                           std::to_string(ch + 1)) != std::string::npos,
                      zero > 0);
        }
        EXPECT_GT(total, 0u);
    }
}

// Losses that no later trace shows: the first packet of a new recording in time mode (its traces are due from
// number 0, so the first trace that comes is filled behind like any gap) and the packet after a channel's
// last trace (only the link's count shows it). Both are told once at the stop, with their counts.
TEST(EndToEnd, LossesAtTheStartAndAfterTheLastTraceAreToldAtTheStop) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "first packet" : "after the last trace");
        SimEnv env;  // stepping mode: the test moves the unit's time
        ASSERT_TRUE(env.connected);
        const std::vector<std::pair<int, int>> used = {{0, 0}, {0, 1}};
        env.ctl.UseChannels({{0, 0}, {0, 1}});
        env.ctl.Param(0, 0).m_dTimeInterval = 0.01;
        env.ctl.Param(0, 0).m_nSamples = 1024;  // one trigger step of slot A takes three frames
        const auto lostSent = [&] {
            size_t n = 0;
            for (const auto& t : env.unit->SentTraces()) n += t.lost;
            return n;
        };
        if (atStart) env.unit->InjectFault({cusim::Fault::LoseMiddleFrame});
        ASSERT_TRUE(env.ctl.Start());
        for (int ms = 0; ms < 300; ms += 10) {
            env.unit->Step(10);
            env.ctl.Pump();
        }
        if (!atStart) {
            env.unit->InjectFault({cusim::Fault::LoseMiddleFrame});
            for (int ms = 0; ms < 100 && lostSent() == 0; ++ms) env.unit->Step(1);
        }
        ASSERT_EQ(lostSent(), 2u);  // the two traces of one step
        ASSERT_TRUE(env.ctl.Stop());
        env.ctl.Pump();
        const auto notices = env.ctl.notices.Notices();
        std::map<std::pair<int, int>, std::string> paths;
        for (auto [s, c] : used) paths[{s, c}] = env.ctl.Channel(s, c).m_strRd3Path;
        env.ctl.Close();

        ASSERT_EQ(notices.size(), 1u);
        // What the link saw, in the singular; every lost trace was placed, so none may sit early.
        EXPECT_NE(notices[0].text.find("lost during the measurement: 1 packet missing or incomplete."),
                  std::string::npos)
            << notices[0].text;
        EXPECT_EQ(notices[0].text.find("early"), std::string::npos) << notices[0].text;
        const auto sent = env.unit->SentTraces();
        for (auto [s, c] : used) {
            SCOPED_TRACE(c);
            const auto expect = ExpectedRd3(sent, s, c, 10, 1024, int64_t{0});
            const auto got = Rd3Traces(paths[{s, c}], 1024);
            ASSERT_EQ(got.size(), expect.size());
            for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expect[i]) << "trace " << i;
            const bool zeroFirst = std::all_of(got[0].begin(), got[0].end(), [](int16_t v) { return v == 0; });
            EXPECT_EQ(zeroFirst, atStart);
        }
        if (atStart) {
            // The files hold the lost first traces as zero traces: counted and named.
            EXPECT_EQ(notices[0].stringId, IDS_TRACES_LOST);
            EXPECT_NE(notices[0].text.find("1 in slot A channel 1, 1 in slot A channel 2"), std::string::npos)
                << notices[0].text;
        } else {
            // Nothing came after them to place them: the link's count is all there is to tell.
            EXPECT_EQ(notices[0].stringId, IDS_LINK_LOSSES);
        }
    }
}

// The unit's first trace after a start is taken as it comes, whatever its number: no zero trace, no loss
// told, never a stop. Only when the link lost packets before it are the traces up to it filled, at most one
// for each lost packet, and told; a first trace that still may sit early is told so.
TEST(EndToEnd, TheFirstTraceIsTakenAsItComesUnlessTheLinkLostPacketsBeforeIt) {
    struct Case {
        const char* what;
        int32_t firstTrace;  // in ticks; the interval is 10 ticks
        int64_t jump;        // packet numbers the link sees skipped before the first trace
        int64_t filled;      // zero traces at the head of each file
        const char* told;    // in the one box at the stop, or null for no box
    };
    const Case cases[] = {
        {"first trace 10", 10, 0, 0, nullptr},
        {"first trace 5000000", 5000000, 0, 0, nullptr},
        {"three packets lost before trace 30", 30, 3, 3,
         "Lost traces: 3 in slot A channel 1.\nThe link to the unit lost during the measurement: 3 packets missing or "
         "incomplete."},
        {"two packets lost before trace 5000000", 5000000, 2, 2,
         "Lost traces: 2 in slot A channel 1.\nThe link to the unit lost during the measurement: 2 packets missing or "
         "incomplete. Traces lost before a channel's first trace could not all be filled: its traces may sit early."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cusim::Config cfg;
        cfg.firstTraceNumber = c.firstTrace;
        SimEnv env(cfg);
        ASSERT_TRUE(env.connected);
        env.ctl.UseChannels({{0, 0}});
        env.ctl.Param(0, 0).m_dTimeInterval = 10 / 1024.0;
        ASSERT_TRUE(env.ctl.Start());
        if (c.jump > 0) env.unit->InjectFault({cusim::Fault::PacketNumberJump, c.jump});
        for (int ms = 0; ms < 300; ms += 10) {
            env.unit->Step(10);
            env.ctl.Pump();
        }
        EXPECT_TRUE(env.ctl.state.m_bMeasuring) << "stopped on its own";
        ASSERT_TRUE(env.ctl.Stop());
        env.ctl.Pump();
        const auto notices = env.ctl.notices.Notices();
        const std::string rd3 = env.ctl.Channel(0, 0).m_strRd3Path;
        env.ctl.Close();
        if (c.told) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].text.find(c.told), std::string::npos) << notices[0].text;
        } else {
            EXPECT_TRUE(notices.empty()) << notices[0].text;
        }
        const auto got = Rd3Traces(rd3, env.ctl.Param(0, 0).m_nSamples);
        auto expect = ExpectedRd3(env.unit->SentTraces(), 0, 0, 10, env.ctl.Param(0, 0).m_nSamples);
        expect.insert(expect.begin(), static_cast<size_t>(c.filled),
                      std::vector<int16_t>(static_cast<size_t>(env.ctl.Param(0, 0).m_nSamples), 0));
        ExpectHeaderCountsFile(rd3, env.ctl.Param(0, 0).m_nSamples);
        ASSERT_GT(got.size(), 20u);
        ASSERT_EQ(got.size(), expect.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expect[i]) << "trace " << i;
    }
}

// A trace-number jump too long to fill: the measurement stops at that trace, nothing is filled, and the
// message says so; no trace counts as lost in the files.
TEST(EndToEnd, AGapTooLongToFillStopsWithoutFillingOrCounting) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    env.ctl.UseChannels({{1, 0}});
    env.ctl.Param(1, 0).m_dTimeInterval = 0.01;
    env.ctl.Param(1, 0).m_nSamples = 128;
    ASSERT_TRUE(env.ctl.Start());
    for (int ms = 0; ms < 200; ms += 10) {
        env.unit->Step(10);
        env.ctl.Pump();
    }
    env.unit->InjectFault({cusim::Fault::TraceHugeJump, 50000000});
    ASSERT_TRUE(env.ctl.PumpUntil(
        [&] {
            env.unit->Step(1);
            return !env.ctl.state.m_bMeasuring.load();
        },
        10000));
    env.ctl.Pump();
    const std::string path = env.ctl.Channel(1, 0).m_strRd3Path;
    const auto notices = env.ctl.notices.Notices();
    env.ctl.Close();

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].stringId, IDS_TRACE_GAP_STOP);
    EXPECT_EQ(notices[0].text.find("zero traces"), std::string::npos) << notices[0].text;
    EXPECT_NE(notices[0].text.find("the gap was not filled"), std::string::npos) << notices[0].text;
    EXPECT_EQ(env.ctl.app.LostTraces(1, 0), 0);
    const auto got = Rd3Traces(path, 128);
    ASSERT_GT(got.size(), 10u);
    for (const auto& t : got) EXPECT_FALSE(std::all_of(t.begin(), t.end(), [](int16_t v) { return v == 0; }));
    // The trace after the jump is named with the number that was due.
    int32_t due = -1, jumped = -1;
    for (const auto& t : env.unit->SentTraces())
        if (t.slot == 1 && t.channel == 0) {
            if (t.traceNumber >= 50000000) {
                jumped = t.traceNumber;
                break;
            }
            due = t.traceNumber + 10;
        }
    EXPECT_NE(notices[0].text.find(CFormat("trace number %d where %d was due", jumped, due)), std::string::npos)
        << notices[0].text;
}

// A stop after a loss logs the link's losses by cause with the longest stall of the worker's writes, with
// the per-frame debug lines off: a field report then tells a stalled disk from a stalled capture.
TEST(EndToEnd, LossSummaryAtTheStopNamesTheLongestWriteStall) {
    struct WriteHook {
        ~WriteHook() { SampleFile::SetWriteFunctionForTest(nullptr); }
    } hook;
    ASSERT_FALSE(g_bDebugLog.load());
    // One write of the worker stalls, as on a disk the kernel throttles.
    constexpr int kStallMs = 400;
    std::atomic<bool> stall{false};
    SampleFile::SetWriteFunctionForTest([&](int fd, const void* data, size_t size, off_t offset) {
        if (stall.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
        return ::pwrite(fd, data, size, offset);
    });
    SimEnv env;
    ASSERT_TRUE(env.connected);
    env.ctl.UseChannels({{0, 0}});
    env.ctl.Param(0, 0).m_dTimeInterval = 0.01;
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    const auto stored = [&] {
        ScopedLock lock(env.ctl.state.m_pLockTraceData);
        return env.ctl.Channel(0, 0).m_nLastTrace;
    };
    ASSERT_TRUE(env.ctl.PumpUntil([&] { return stored() > 5; }, 10000));
    stall = true;
    ASSERT_TRUE(env.ctl.PumpUntil([&] { return !stall.load() && stored() > 20; }, 10000));
    env.ctl.wire.DropToLink(7, true);
    const int32_t at = stored();
    ASSERT_TRUE(env.ctl.PumpUntil([&] { return stored() > at + 20; }, 10000));
    ASSERT_TRUE(env.ctl.Stop());
    env.ctl.Pump();
    EXPECT_GE(env.ctl.app.LongestWriteMs(), kStallMs);
    const std::string log = ReadFileBytes(env.ctl.dir.Path() + "/" + env.ctl.state.m_log.Path());
    env.ctl.Close();
    env.unit->Stop();

    // The line by cause, and the field in it.
    for (auto [line, field] : {std::pair{"Link losses: 7 frames dropped by the capture, ", "longest write stall "},
                               std::pair{"Acquisition load: ", "longest write "}}) {
        SCOPED_TRACE(line);
        const size_t from = log.find(line);
        ASSERT_NE(from, std::string::npos) << log;
        const std::string text = log.substr(from, log.find('\n', from) - from);
        const size_t value = text.find(field);
        ASSERT_NE(value, std::string::npos) << text;
        EXPECT_GE(std::atoi(text.c_str() + value + std::strlen(field)), kStallMs) << text;
    }
}

// Every file of the run equals what the unit sent and that arrived, with zero traces where numbers are missing.
void ExpectFilesMatchSent(SimEnv& env, const std::vector<std::pair<int, int>>& used,
                          const std::map<std::pair<int, int>, std::string>& paths, int interval, int S) {
    const auto sent = env.unit->SentTraces();
    for (auto [s, c] : used) {
        SCOPED_TRACE(s * 10 + c);
        const auto expect = ExpectedRd3(sent, s, c, interval, S);
        const auto got = Rd3Traces(paths.at({s, c}), S);
        EXPECT_GT(got.size(), 20u);
        ASSERT_EQ(got.size(), expect.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expect[i]) << "trace " << i;
    }
}

// Broken frames from the wire in the middle of a run: what arrives whole is stored intact, the rest is
// skipped without a stop.
TEST(EndToEnd, GarbageFramesAndPacketJumpsLoseNoTraceThatArrives) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    const std::vector<std::pair<int, int>> used = {{0, 0}, {1, 1}};
    env.ctl.UseChannels({{0, 0}, {1, 1}});
    for (int s = 0; s < 2; ++s) {
        env.ctl.Param(s, 0).m_dTimeInterval = 0.01;
        env.ctl.Param(s, 0).m_nSamples = 128;
    }
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    using cusim::Fault;
    uint32_t at = 100;
    for (Fault f : {Fault::GarbageFrame, Fault::ShortFrame, Fault::PacketNumberJump, Fault::GarbageFrame,
                    Fault::OverlongFrame, Fault::PacketNumberJump, Fault::GarbageFrame, Fault::ShortFrame}) {
        env.unit->InjectFault({f, f == Fault::PacketNumberJump ? 7 : 0}, at);
        at += 80;
    }
    const uint32_t t0 = GetTickCount();
    while (TickElapsed(t0, GetTickCount()) < at + 200) {
        env.ctl.Pump();
        SleepMs(5);
    }
    ASSERT_TRUE(env.ctl.Stop());
    env.ctl.Pump();
    // The skipped packet numbers are what the link counts as lost: told, though no trace was lost.
    EXPECT_EQ(env.ctl.notices.Count(), 1u);
    EXPECT_EQ(env.ctl.notices.CountId(IDS_LINK_LOSSES), 1u);
    EXPECT_EQ(env.ctl.errorMessages, 0);
    std::map<std::pair<int, int>, std::string> paths;
    for (auto [s, c] : used) paths[{s, c}] = env.ctl.Channel(s, c).m_strRd3Path;
    env.ctl.Close();
    env.unit->Stop();
    ExpectFilesMatchSent(env, used, paths, 10, 128);
}

// The antenna stands still for 2 s in wheel mode: no traces come, but the unit's status records keep the
// measurement alive.
TEST(EndToEnd, WheelStandingStillIsNoError) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    auto& ps = env.ctl.state.m_measParams;
    ps.AddWheel(CWheel("w", 1000.0, 1));
    ps.m_nTrigType = static_cast<uint8_t>(ps.WheelCount() - 1);
    env.ctl.UseChannels({{0, 0}});
    env.ctl.Param(0, 0).m_dDistInterval = 0.05;
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    env.unit->SchedulePause(300, 2000);
    int32_t inPause = -1, atPauseEnd = -1;
    auto stored = [&] {
        ScopedLock lock(env.ctl.state.m_pLockTraceData);
        return env.ctl.Channel(0, 0).m_nLastTrace;
    };
    const uint32_t t0 = GetTickCount();
    while (TickElapsed(t0, GetTickCount()) < 2600) {
        env.ctl.Pump();
        const uint32_t t = TickElapsed(t0, GetTickCount());
        if (inPause < 0 && t >= 900) inPause = stored();
        if (atPauseEnd < 0 && t >= 2150) atPauseEnd = stored();
        SleepMs(5);
    }
    EXPECT_TRUE(env.ctl.state.m_bMeasuring);
    EXPECT_EQ(env.ctl.errorMessages, 0);
    EXPECT_EQ(env.ctl.notices.Count(), 0u);
    EXPECT_GT(inPause, 5);
    EXPECT_EQ(atPauseEnd, inPause) << "no traces while the wheel stands";
    ASSERT_TRUE(env.ctl.Stop());
    EXPECT_GT(env.ctl.Channel(0, 0).m_nLastTrace, atPauseEnd) << "traces resume after the pause";
    env.unit->Stop();
}

// The unit's key pressed while the antenna stands: the marker is at the last trace stored, exactly.
TEST(EndToEnd, MarkerPositionIsExactDuringAPause) {
    SimEnv env;  // stepping mode: the test moves the unit's time
    ASSERT_TRUE(env.connected);
    env.ctl.UseChannels({{0, 0}, {2, 1}});
    env.ctl.Param(0, 0).m_dTimeInterval = 0.01;
    env.ctl.Param(2, 0).m_dTimeInterval = 0.02;
    ASSERT_TRUE(env.ctl.Start());
    ASSERT_EQ(env.ctl.selected, (std::vector<int>{0}));
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 10) {
            env.unit->Step(10);
            env.ctl.Pump();
        }
    };
    auto sentOn = [&](int s, int c) {
        int32_t n = 0;
        for (const auto& t : env.unit->SentTraces()) n += t.slot == s && t.channel == c && !t.lost;
        return n;
    };
    run(300);
    env.unit->SchedulePause(0, 500);
    run(100);
    const int32_t expect = sentOn(0, 0);
    ASSERT_GT(expect, 20);
    ASSERT_TRUE(env.ctl.PumpUntil([&] {
        ScopedLock lock(env.ctl.state.m_pLockTraceData);
        return env.ctl.Channel(0, 0).m_nLastTrace == expect;
    }, 3000));
    env.unit->ScheduleKeyPress(0, 50);
    run(100);
    ASSERT_TRUE(env.ctl.PumpUntil([&] { return !env.ctl.state.m_radarData.m_markers[2][1].m_markers.empty(); },
                                  3000));
    run(400);  // past the pause: traces come again
    ASSERT_TRUE(env.ctl.Stop());
    EXPECT_GT(env.ctl.Channel(0, 0).m_nLastTrace, expect);
    for (auto [s, c] : {std::pair{0, 0}, {2, 1}}) {
        const auto& m = env.ctl.state.m_radarData.m_markers[s][c];
        ASSERT_EQ(m.m_markers.size(), 1u);
        EXPECT_EQ(m.m_markers[0].m_nTrace, expect);
        const std::string text = ReadFileBytes(m.m_strPath);
        EXPECT_EQ(CountLines(text, std::to_string(expect) + "\t0\t1\r\n"), 1) << text;
    }
}

TEST(EndToEnd, SilentUnitStopsOnceWithCode01) {
    SimEnv env;
    env.ctl.app.m_timings.workerJoinMs = 3000;
    env.ctl.UseChannels({{0, 0}});
    env.ctl.Param(0, 0).m_dTimeInterval = 0.01;
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    env.unit->InjectFault({cusim::Fault::Disappear, 3000}, 200);
    EXPECT_TRUE(env.ctl.PumpUntil([&] { return !env.ctl.state.m_bMeasuring.load(); }, 3000));
    env.ctl.Pump();
    EXPECT_EQ(env.ctl.errorMessages, 1);
    EXPECT_EQ(env.ctl.notices.Count(), 1u);
    EXPECT_TRUE(env.ctl.notices.Saw(IDS_MEAS_ERROR_01));
    env.unit->Stop();
}

TEST(EndToEnd, StopThenStartContinuesTheFiles) {
    SimEnv env;
    env.ctl.UseChannels({{1, 0}});
    env.ctl.Param(1, 0).m_dTimeInterval = 0.01;
    ASSERT_TRUE(env.unit->StartRealTime());
    ASSERT_TRUE(env.ctl.Start());
    SleepMs(300);
    ASSERT_TRUE(env.ctl.Stop());
    const std::string path = env.ctl.Channel(1, 0).m_strRd3Path;
    const int32_t first = env.ctl.Channel(1, 0).m_nLastTrace;
    ASSERT_GT(first, 5);
    ASSERT_TRUE(env.ctl.Start());
    SleepMs(300);
    ASSERT_TRUE(env.ctl.Stop());
    env.ctl.Pump();
    EXPECT_EQ(env.ctl.Channel(1, 0).m_strRd3Path, path);
    const int32_t total = env.ctl.Channel(1, 0).m_nLastTrace;
    EXPECT_GT(total, first + 5);
    EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(path).size()), int64_t{total} * 400 * 2);
    EXPECT_EQ(env.ctl.notices.Count(), 0u);
    env.unit->Stop();
}

TEST(EndToEnd, KeyModePressesGiveOneTracePerChannel) {
    SimEnv env;
    env.ctl.state.m_measParams.m_nTrigType = 0xFF;
    env.ctl.UseChannels({{0, 0}, {0, 1}, {2, 0}});
    ASSERT_TRUE(env.ctl.Start());
    const int K = 5;
    for (int k = 0; k < K; ++k) ASSERT_TRUE(env.ctl.Trigg());
    EXPECT_TRUE(env.ctl.beeps.empty());
    EXPECT_EQ(env.ctl.state.m_nPosition, K);
    ASSERT_TRUE(env.ctl.Stop());
    for (auto [s, c] : {std::pair{0, 0}, {0, 1}, {2, 0}}) {
        EXPECT_EQ(env.ctl.Channel(s, c).m_nLastTrace, K);
        EXPECT_EQ(ReadFileBytes(env.ctl.Channel(s, c).m_strRd3Path).size(), size_t{K} * 400 * 2);
    }
    EXPECT_EQ(env.ctl.notices.Count(), 0u);
}

}  // namespace
}  // namespace gpr::test
