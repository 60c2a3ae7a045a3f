#include "shell/setup_saver.h"

#include <unistd.h>

#include <QMetaObject>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/text_file.h"

namespace gpr {

namespace {

// Makes the file only where there is none: written beside it, then linked in place, which fails when
// another copy made it meanwhile (that is no failure: its file stays).
int CreateOnly(const std::string& path, const std::string& text) {
    const std::string beside = path + CFormat(".tmp%08x", static_cast<unsigned>(::getpid()));
    errno = 0;
    if (!SaveTextFileAtomic(beside, [&text](TextWriter& w) { return w.WriteBytes(text.data(), text.size()); }))
        return errno ? errno : EIO;
    const int error = ::link(beside.c_str(), path.c_str()) == 0 || errno == EEXIST ? 0 : errno;
    ::unlink(beside.c_str());
    return error;
}

int WriteWhole(const std::string& path, const std::string& text) {
    errno = 0;
    if (SaveTextFileAtomic(path, [&text](TextWriter& w) { return w.WriteBytes(text.data(), text.size()); }))
        return 0;
    return errno ? errno : EIO;
}
}  // namespace

SetupSaver::SetupSaver(IniProfileStore& profile, Sources sources, FailureReport report, Io io, Timing timing)
    : m_profile(profile),
      m_sources(std::move(sources)),
      m_report(std::move(report)),
      m_io(std::move(io)),
      m_timing(timing) {
    if (!m_io.writeFile) m_io.writeFile = WriteWhole;
    if (!m_io.saveProfile)
        m_io.saveProfile = [this](Clock::time_point deadline, const std::function<bool()>& giveUp) {
            return m_profile.SaveMerged(deadline, giveUp);
        };
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { SaveNow(); });
}

SetupSaver::~SetupSaver() {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_stop = true;
        m_giveUpLockAt = Clock::time_point::min();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_started) m_profile.DeferSaves(nullptr);
}

void SetupSaver::Start() {
    if (m_started) return;
    m_started = true;
    std::error_code ec;
    if (m_sources.files) {
        for (const SettingsFileText& f : m_sources.files()) {
            RemoveStaleTempFiles(f.path, kStaleTempAge);
            // A file that is not there, or not a regular file (refused by the load), is owed.
            if (!std::filesystem::exists(std::filesystem::symlink_status(f.path, ec)))
                m_absent.insert(f.path);
            else if (!std::filesystem::is_regular_file(f.path, ec))
                m_missing.insert(f.path);
            m_fileBase[f.path] = std::move(f.text);
        }
    }
    RemoveStaleTempFiles(m_profile.Path(), kStaleTempAge);
    if (m_sources.profile) {
        ProfileStore now;
        m_sources.profile(now);
        m_profileBase = now.Snapshot();
    }
    // Writes of others into the profile (the marker dialog, a window's place) mark it changed from now on.
    m_profile.DeferSaves([this] {
        if (!m_comparing.load()) Changed();
    });
    m_thread = std::thread([this] { Run(); });
    // A first start owes the files it did not find, and the profile the entries it lacks.
    Changed();
}

void SetupSaver::Changed() {
    if (QThread::currentThread() != m_timer.thread()) {
        QMetaObject::invokeMethod(&m_timer, [this] { Changed(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_started || m_finished || m_timer.isActive()) return;
    m_timer.start(m_timing.coalesceMs);
}

SetupSaver::Job SetupSaver::Compare() {
    Job job;
    CompareFiles(job);
    CompareProfile();
    job.profile = m_profile.HasChanges();
    return job;
}

void SetupSaver::CompareFiles(Job& job) {
    if (!m_sources.files) return;
    std::error_code ec;
    for (SettingsFileText& f : m_sources.files()) {
        std::string& base = m_fileBase[f.path];
        // A file missing at the start is written as this copy has it, unless another copy made it
        // meanwhile (two copies started on a new home): then only a change of this copy's own writes it.
        const bool absent = m_absent.erase(f.path) > 0;
        const bool missing = m_missing.erase(f.path) > 0 && !std::filesystem::is_regular_file(f.path, ec);
        if (base == f.text) {
            if (absent) job.createOnly.insert(f.path);
            else if (!missing) continue;
        }
        base = f.text;
        job.files[f.path] = std::move(f.text);
    }
}

namespace {
std::optional<std::string> EntryOf(const ProfileStore::Sections& sections, const std::string& section,
                                   const std::string& entry) {
    const auto s = sections.find(section);
    if (s == sections.end()) return std::nullopt;
    const auto e = s->second.find(entry);
    if (e == s->second.end()) return std::nullopt;
    return e->second;
}
}  // namespace

void SetupSaver::CompareProfile() {
    if (!m_sources.profile) return;
    ProfileStore now;
    m_sources.profile(now);
    ProfileStore::Sections current = now.Snapshot();
    // Only the entries that differ from what this copy read or wrote go into the store (whose own changes
    // the writer merges per entry); an entry the profile lacks is owed too.
    m_comparing = true;
    {
        ProfileStore::WriteBatch batch(m_profile);
        for (const auto& [section, entries] : current)
            for (const auto& [entry, value] : entries)
                if (EntryOf(m_profileBase, section, entry) != value || !m_profile.HasEntry(section, entry))
                    m_profile.WriteProfileString(section, entry, value);
        for (const auto& [section, entries] : m_profileBase)
            for (const auto& [entry, value] : entries)
                if (!EntryOf(current, section, entry)) m_profile.DeleteEntry(section, entry);
    }
    m_comparing = false;
    m_profileBase = std::move(current);
}

void SetupSaver::SaveNow() {
    m_timer.stop();
    if (!m_started || m_finished) return;
    Hand(Compare());
}

void SetupSaver::Hand(Job job) {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (job.Empty() && m_failed.empty() && !m_profileFailed) return;
        for (auto& [path, text] : job.files) {
            m_pending[path] = std::move(text);
            if (!job.createOnly.count(path)) m_createOnly.erase(path);
        }
        m_createOnly.insert(job.createOnly.begin(), job.createOnly.end());
        // What failed is tried again with this save, unless a newer content replaced it.
        for (auto& [path, text] : m_failed) m_pending.try_emplace(path, std::move(text));
        m_failed.clear();
        m_profilePending = m_profilePending || job.profile || m_profileFailed;
        m_profileFailed = false;
        ++m_handed;
    }
    m_wake.notify_all();
}

bool SetupSaver::SaveAndWait(std::chrono::milliseconds bound) {
    SaveNow();
    if (!m_thread.joinable()) return true;
    const Clock::time_point until = Clock::now() + bound;
    std::unique_lock<std::mutex> lk(m_mutex);
    const uint64_t target = m_handed;
    // The profile's lock is given up a little before the bound, so that what waits gets the merge in time.
    m_giveUpLockAt = until - bound / 4;
    m_wake.notify_all();
    const bool written = m_idle.wait_until(lk, until, [&] { return m_written >= target; });
    m_giveUpLockAt = Clock::time_point::max();
    return written;
}

void SetupSaver::Finish(std::chrono::milliseconds bound) {
    if (m_finished || !m_started) {
        m_finished = true;
        return;
    }
    SaveAndWait(bound);
    m_finished = true;
    m_timer.stop();
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_stop = true;
        m_giveUpLockAt = Clock::time_point::min();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // What changes the profile after this (a window's place as it closes) is saved by the store at once.
    m_profile.DeferSaves(nullptr);
}

void SetupSaver::Run() {
    std::unique_lock<std::mutex> lk(m_mutex);
    for (;;) {
        const bool retryDue = m_retryProfileAt && Clock::now() >= *m_retryProfileAt;
        if (m_pending.empty() && !m_profilePending && !retryDue) {
            if (m_stop) return;
            if (m_retryProfileAt)
                m_wake.wait_until(lk, *m_retryProfileAt);
            else
                m_wake.wait(lk);
            continue;
        }
        Job job;
        job.files = std::move(m_pending);
        m_pending.clear();
        job.createOnly = std::move(m_createOnly);
        m_createOnly.clear();
        job.profile = m_profilePending || retryDue;
        m_profilePending = false;
        if (retryDue) m_retryProfileAt.reset();
        const uint64_t handed = m_handed;
        lk.unlock();
        WriteJob(job);
        lk.lock();
        m_written = handed;
        m_idle.notify_all();
    }
}

void SetupSaver::WriteJob(const Job& job) {
    std::map<std::string, std::string> failed;
    for (const auto& [path, text] : job.files) {
        const int error = job.createOnly.count(path) ? CreateOnly(path, text) : m_io.writeFile(path, text);
        if (error != 0) failed.emplace(path, text);
        Told(path, error);
    }
    bool profileFailed = false, lockTimedOut = false;
    if (job.profile) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point deadline =
            now < m_backOffUntil ? now : now + std::chrono::milliseconds(m_timing.lockWaitMs);
        const IniProfileStore::SaveResult r = m_io.saveProfile(deadline, [this] {
            std::lock_guard<std::mutex> lk(m_mutex);
            return Clock::now() >= m_giveUpLockAt;
        });
        profileFailed = !r.ok;
        lockTimedOut = r.ok && r.lockTimedOut;
        if (lockTimedOut) m_backOffUntil = Clock::now() + std::chrono::milliseconds(m_timing.lockBackOffMs);
        Told(m_profile.Path(), r.ok ? 0 : (r.error ? r.error : EIO));
    }
    // Tried again with the next save (a newer content handed meanwhile is written then anyway).
    std::lock_guard<std::mutex> lk(m_mutex);
    for (auto& [path, text] : failed) m_failed.try_emplace(path, std::move(text));
    m_profileFailed = m_profileFailed || profileFailed;
    if (lockTimedOut) m_retryProfileAt = m_backOffUntil;
}

void SetupSaver::Told(const std::string& path, int error) {
    if (error == 0) {
        m_told.erase(path);
        return;
    }
    if (!m_told.insert(path).second || !m_report) return;
    m_report(path, std::strerror(error));
}

}  // namespace gpr
