#pragma once
// Text files as the program writes them: lines end in CR LF on disk, every write and the close are
// checked, and numbers never depend on the process locale.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/config_file.h"

namespace gpr {

// printf in the C locale, whatever the process locale is.
std::string CFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string CFormatV(const char* fmt, va_list args);

// strtod / strtol in the C locale. `end` receives the number of characters used (0: no number).
double CStrToDouble(std::string_view text, size_t* used = nullptr);
// Reads an integer (optional blanks, sign, digits); clamps to the int64 range. used = 0 when none.
long long CStrToInt64(std::string_view text, size_t* used = nullptr, bool* overflow = nullptr);

// Writes a text file. Lines given to WriteLine get "\r\n"; Write converts every "\n" not already preceded
// by "\r" into "\r\n" (text mode). Any failed write latches the error; Close reports it.
class TextWriter {
public:
    enum class Mode { Truncate, Append };
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    bool Open(const std::string& path, Mode mode = Mode::Truncate);
    bool IsOpen() const { return m_fd >= 0; }
    bool Write(std::string_view text);          // text mode: "\n" -> "\r\n"
    bool WriteLine(std::string_view line);      // line + "\r\n"
    bool WriteBytes(const void* data, size_t size);  // as they are: binary files share the atomic save
    bool Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool Flush();                               // pushes the buffer to the file (write(2))
    bool Sync();                                // Flush + fsync
    bool Close();                               // flush + close; false when anything failed since Open
    bool Ok() const { return !m_failed; }
    const std::string& Path() const { return m_path; }

    // Test seam: replaces write(2) for every file of the process (nullptr restores it).
    using WriteFn = std::function<long(int fd, const void* data, size_t size)>;
    static void SetWriteFunctionForTest(WriteFn fn);

private:
    bool WriteRaw(const char* data, size_t size);
    int m_fd = -1;
    bool m_failed = false;
    std::string m_path;
    std::string m_buffer;
    char m_lastChar = 0;
};

// Saves a whole text file safely: writes to a temporary file in the same folder, checks every write, the
// flush and the close, then renames it over `path`. On failure the old file is left as it was.
// `produce` writes the content into the given writer and returns false to abandon the save. Binary files
// go through the same save with TextWriter::WriteBytes.
// After a false return errno says why (EIO when nothing more is known).
bool SaveTextFileAtomic(const std::string& path, const std::function<bool(TextWriter&)>& produce);
// Removes the temporary files SaveTextFileAtomic left for `path` when it was killed mid-save, those last
// changed at least `olderThan` ago (a younger one may be another copy's save under way). The number removed.
int RemoveStaleTempFiles(const std::string& path, std::chrono::seconds olderThan);

// Replaces a file that must stay true even when no new file can be made (a full disk, no descriptor
// left): the atomic save first; when it fails, the existing file is rewritten in place (see
// RewriteFileInPlace). When no descriptor is left, the one held in reserve (from the first call on) is given
// up for one more try. `content` is written as it is. 0, or the errno of the failure.
int RewriteTextFile(const std::string& path, std::string_view content);
// Takes the descriptor RewriteTextFile keeps in reserve now (idempotent): the program does so at start-up,
// while descriptors are plenty.
void KeepDescriptorInReserve();
// Rewrites an existing regular file in place, without making a new one: a content longer than the file is
// first written past the old end (on failure the file is cut back, the old content whole), then the start
// is overwritten, a shorter content cut to its length so no stale tail remains, and the file synced.
// 0, or the errno of the failure (ENOENT when there is no file to rewrite).
int RewriteFileInPlace(const std::string& path, std::string_view content);
// The same on a file already open for writing (its owner, mode and name stay as they are).
int RewriteDescriptorInPlace(int fd, std::string_view content);

// Reads lines ending in LF or CR LF (the CR is removed). A last line without a line end is still a line.
// A file is read whole on Open, through ReadConfigFile: only a regular file up to maxBytes opens.
class LineReader {
public:
    enum class Result { Line, TooLong, End };
    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool Open(const std::string& path, size_t maxBytes = kConfigFileMaxBytes);
    // Why the last Open failed (Ok after a successful one).
    ConfigFileStatus OpenStatus() const { return m_status; }
    // For tests and in-memory content.
    void OpenText(std::string text);
    bool IsOpen() const { return m_inMemory; }
    void Close();

    // Reads the next line into `line`. A line longer than maxLength gives TooLong with its first maxLength
    // bytes in `line`; the rest of that line is consumed. At the end of the input: End, `line` empty.
    Result ReadLine(std::string& line, size_t maxLength = 4096);

private:
    int GetChar();
    bool m_inMemory = false;
    std::string m_text;
    size_t m_pos = 0;
    ConfigFileStatus m_status = ConfigFileStatus::Ok;
};

// Reads a whole regular file into memory; nullopt when it cannot be opened or read, or exceeds maxBytes.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes = 64u << 20);

}  // namespace gpr
