#pragma once
// Diagnostic log: one file per named logger and day, one time-stamped line per entry, written only while
// the process-wide switch g_bDebugLog is on.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/text_file.h"

namespace gpr {

extern std::atomic<bool> g_bDebugLog;

enum LogLevel : int { LOG_DBG = 0, LOG_INF = 1, LOG_WRN = 2, LOG_ERR = 3 };

class Logger {
public:
    explicit Logger(std::string name);
    // Tests give their own base folder (the one that holds "log/") and clock.
    Logger(std::string name, std::string baseFolder, LocalTimeSource clock);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Cheap test for hot paths: format nothing unless this is true.
    static bool Enabled() { return g_bDebugLog.load(std::memory_order_relaxed); }

    void Write(const char* tag, int level, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    void WriteV(const char* tag, int level, const char* fmt, va_list args);
    // Written whatever the switch says: what a measurement lost must be on record at every stop.
    void WriteAlways(const char* tag, int level, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    bool OpenDaily();
    bool Open(const std::string& path, bool append);
    void Close();

    bool IsOpen() const;
    const std::string& Name() const { return m_strName; }
    std::string Path() const;
    // The daily file name relative to the base folder, "log/<name>_YYYYMMDD.txt".
    static std::string DailyFileName(const std::string& name, const LocalTime& t);
    // The base folder of the program's logs: $XDG_STATE_HOME/Drovanik.
    static std::string DefaultBaseFolder();

private:
    bool OpenDailyLocked();
    void WriteLine(const char* tag, int level, const char* fmt, va_list args);
    bool OpenLocked(const std::string& path, bool append);
    void CloseLocked();
    std::string FullPath(const std::string& path) const;

    mutable std::mutex m_cs;  // built with the logger: the first-use open happens under it
    TextWriter m_file;
    std::string m_strName;
    std::string m_strPath;
    std::string m_baseFolder;
    LocalTimeSource m_clock;
    bool m_openFailed = false;
    uint32_t m_lastFailedOpen = 0;
};

}  // namespace gpr
