#pragma once
// The one place the operator's set-up reaches the disk: the settings files (the measurement parameters'
// four and the palette) and the profile's entries.
//
// A change only marks that something may have changed (Changed); soon after, once for a whole burst, the
// UI thread compares what the set-up would write now with what this copy read or last wrote, and hands
// only what differs to a thread of the saver's own, which writes it. So a copy writes only the files, and
// in the profile only the entries, that its own operator or controller changed; what another copy saved
// elsewhere stays. Neither the screen, the keys nor a remote reply ever waits for the disk or for the
// profile's lock; only the exit waits for the writer, once and bounded.
//
// The profile's lock is waited for at most a few seconds per save; once that timed out, the following saves
// merge without waiting for it until the back-off has passed, and the values written without the lock are
// written again with it then (the holder may have written over them from an older read).
//
// A save that fails is told once, naming the file and the reason, and again only after a later success.
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/meas_param.h"
#include "platform/profile_store.h"

namespace gpr {

class SetupSaver {
public:
    // What the set-up would write now; called on the UI thread only.
    struct Sources {
        // Every settings file with its content.
        std::function<std::vector<SettingsFileText>()> files;
        // The set-up's profile entries, written into the (in-memory) store given.
        std::function<void(ProfileStore&)> profile;
    };
    using Clock = std::chrono::steady_clock;
    // The writes, replaceable so that tests can count or fail them; called on the writer thread.
    struct Io {
        // 0, or the errno of the failure.
        std::function<int(const std::string& path, const std::string& text)> writeFile;
        std::function<IniProfileStore::SaveResult(Clock::time_point lockDeadline, const std::function<bool()>& giveUp)>
            saveProfile;
    };
    struct Timing {
        int coalesceMs = 100;       // a burst of changes within this is one save
        int lockWaitMs = IniProfileStore::kLockWaitMs;
        int lockBackOffMs = 30000;  // after a lock time-out: no waiting for it, then a save with it again
    };
    // Told on the writer thread: the file and the system's reason, once per run of failures.
    using FailureReport = std::function<void(const std::string& path, const std::string& reason)>;

    SetupSaver(IniProfileStore& profile, Sources sources, FailureReport report, Io io, Timing timing);
    ~SetupSaver();
    SetupSaver(const SetupSaver&) = delete;
    SetupSaver& operator=(const SetupSaver&) = delete;

    // Once the set-up was read: what it holds now is what this copy read (a file missing on disk is owed),
    // temporary files an interrupted save left are removed, the writer starts and the profile's changes
    // only mark from now on.
    void Start();
    // Something the set-up holds may have changed: it is compared and written soon, once for a burst. Any
    // thread; a no-op before Start and after Finish.
    void Changed();
    // Compares now and hands what differs to the writer, without waiting for it.
    void SaveNow();
    // SaveNow, then waits until the writer wrote it or `bound` passed (the profile's lock is not waited
    // for past the bound). True when it was written.
    bool SaveAndWait(std::chrono::milliseconds bound);
    // The exit: SaveAndWait(bound), then the writer ends and a change of the profile saves at once again.
    // Idempotent.
    void Finish(std::chrono::milliseconds bound);

    // Leftover temporary files older than this are a killed save's; a younger one may be a save under way.
    static constexpr std::chrono::seconds kStaleTempAge{30};

private:
    struct Job {
        std::map<std::string, std::string> files;
        std::set<std::string> createOnly;  // of files: made only where no file is (a first start's own)
        bool profile = false;
        bool Empty() const { return files.empty() && !profile; }
    };
    Job Compare();
    void CompareFiles(Job& job);
    void CompareProfile();
    void Hand(Job job);
    void Run();
    void WriteJob(const Job& job);
    void Told(const std::string& path, int error);

    IniProfileStore& m_profile;
    Sources m_sources;
    FailureReport m_report;
    Io m_io;
    Timing m_timing;
    QTimer m_timer;

    // UI thread: what this copy read or last handed, per file and per profile entry.
    std::map<std::string, std::string> m_fileBase;
    std::set<std::string> m_absent;   // files not on disk at the start: owed unless another copy makes them
    std::set<std::string> m_missing;  // not regular files at the start (refused by the load): owed
    ProfileStore::Sections m_profileBase;
    bool m_started = false;
    bool m_finished = false;
    std::atomic<bool> m_comparing{false};  // the store's change hook may run on any thread

    // Shared with the writer.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::string, std::string> m_pending;  // newest content of each file not yet written
    std::set<std::string> m_createOnly;
    bool m_profilePending = false;
    std::map<std::string, std::string> m_failed;   // retried with the next save
    bool m_profileFailed = false;
    std::optional<Clock::time_point> m_retryProfileAt;  // a save without the lock is repeated with it
    uint64_t m_handed = 0, m_written = 0;
    Clock::time_point m_giveUpLockAt = Clock::time_point::max();
    bool m_stop = false;

    // Writer thread only.
    Clock::time_point m_backOffUntil{};
    std::set<std::string> m_told;

    std::thread m_thread;
};

}  // namespace gpr
