/*
 * Each public entry point takes m_cs and then calls a Locked helper, so those helpers may only run
 * with the mutex held. The file is opened on demand under the daily name below the base folder,
 * and missing folders are created. After a failed open, further attempts are skipped for a while.
 * Each line is stamped by the injected clock and flushed, and closing writes a Finished marker.
 */
#include "model/logger.h"

#include "platform/paths.h"

namespace gpr {

std::atomic<bool> g_bDebugLog{false};

namespace {
constexpr uint32_t kRetryOpenMs = 60000;  // after a failed open, try again at most once a minute

const char* LevelText(int level) {
    switch (level) {
        case LOG_DBG: return "DBG";
        case LOG_INF: return "INF";
        case LOG_WRN: return "WRN";
        case LOG_ERR: return "ERR";
        default: return "???";
    }
}

std::string Stamp(const LocalTime& t) {
    return CFormat("%04d/%02d/%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                   t.millisecond);
}
}  // namespace

Logger::Logger(std::string name) : Logger(std::move(name), DefaultBaseFolder(), &GetLocalTime) {}

Logger::Logger(std::string name, std::string baseFolder, LocalTimeSource clock)
    : m_strName(std::move(name)), m_baseFolder(std::move(baseFolder)), m_clock(std::move(clock)) {
    // When logging is off at construction, nothing is opened; the first write that gets through
    // opens the day's file instead.
    if (Enabled()) OpenDaily();
}

Logger::~Logger() { Close(); }

std::string Logger::DefaultBaseFolder() { return StateHome() + "/Drovanik"; }

std::string Logger::DailyFileName(const std::string& name, const LocalTime& t) {
    return CFormat("log/%s_%02i%02i%02i.txt", name.c_str(), t.year, t.month, t.day);
}

bool Logger::IsOpen() const {
    std::lock_guard<std::mutex> lk(m_cs);
    return m_file.IsOpen();
}

std::string Logger::Path() const {
    std::lock_guard<std::mutex> lk(m_cs);
    return m_strPath;
}

// Absolute paths and very short ones are used as given; anything else lies below the base folder.
std::string Logger::FullPath(const std::string& path) const {
    if (path.size() < 4 || path[0] == '/') return path;
    return JoinPath(m_baseFolder, path);
}

bool Logger::OpenDaily() {
    std::lock_guard<std::mutex> lk(m_cs);
    return OpenDailyLocked();
}

bool Logger::OpenDailyLocked() {
    // An open file is kept after the day changes: the daily name is chosen only when a file is
    // opened.
    if (m_file.IsOpen()) return true;
    LocalTime t = m_clock();
    if (!OpenLocked(DailyFileName(m_strName, t), true)) return false;
    m_file.Write("==> Started " + Stamp(t) + " \n");
    m_file.Flush();
    return true;
}

bool Logger::Open(const std::string& path, bool append) {
    std::lock_guard<std::mutex> lk(m_cs);
    return OpenLocked(path, append);
}

bool Logger::OpenLocked(const std::string& path, bool append) {
    // Closing first writes the old file's Finished line.
    if (m_file.IsOpen()) CloseLocked();
    m_strPath = path;
    const std::string full = FullPath(path);
    auto mode = append ? TextWriter::Mode::Append : TextWriter::Mode::Truncate;
    // On a failed open, the parent folders are created and the open is tried once more.
    if (!m_file.Open(full, mode)) {
        size_t slash = full.rfind('/');
        if (slash != std::string::npos && slash > 0) CreateFolders(full.substr(0, slash));
        if (!m_file.Open(full, mode)) {
            m_openFailed = true;
            m_lastFailedOpen = GetTickCount();
            return false;
        }
    }
    m_openFailed = false;
    return true;
}

void Logger::Write(const char* tag, int level, const char* fmt, ...) {
    if (!Enabled()) return;
    va_list args;
    va_start(args, fmt);
    // Enabled is checked before any formatting, and WriteV checks again for callers that use it
    // directly.
    WriteV(tag, level, fmt, args);
    va_end(args);
}

void Logger::WriteV(const char* tag, int level, const char* fmt, va_list args) {
    if (!Enabled()) return;
    WriteLine(tag, level, fmt, args);
}

void Logger::WriteAlways(const char* tag, int level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteLine(tag, level, fmt, args);
    va_end(args);
}

void Logger::WriteLine(const char* tag, int level, const char* fmt, va_list args) {
    std::lock_guard<std::mutex> lk(m_cs);
    if (!m_file.IsOpen()) {
        // After a failed open, entries are dropped without another open attempt until kRetryOpenMs
        // has passed.
        if (m_openFailed && TickElapsed(m_lastFailedOpen, GetTickCount()) < kRetryOpenMs) return;
        if (!OpenDailyLocked()) return;  // no file: the entry is dropped
    }
    // Formatting and writing both happen under the mutex, so lines from different threads never
    // interleave.
    std::string message = CFormatV(fmt, args);
    LocalTime t = m_clock();
    // A null tag leaves an empty field between two spaces.
    std::string line = Stamp(t) + " " + LevelText(level) + " " + (tag ? tag : "") + " " + message + "\n";
    m_file.Write(line);
    m_file.Flush();
}

void Logger::Close() {
    std::lock_guard<std::mutex> lk(m_cs);
    CloseLocked();
}

void Logger::CloseLocked() {
    if (!m_file.IsOpen()) return;
    // The Finished line takes a fresh clock reading, not the time of the last entry.
    m_file.Write("==> Finished " + Stamp(m_clock()) + " \n");
    m_file.Close();
}

}  // namespace gpr
