/*
 * Provides locale-independent formatting and number parsing, a buffered text writer that ends
 * lines in CRLF, whole-file replacement, and a line reader that works in memory. CFormat and
 * CStrToDouble use the C locale, so the decimal point never follows the user's locale.
 * SaveTextFileAtomic fills a temporary file with a random suffix through a TextWriter, syncs it
 * and renames it over the target, and RemoveStaleTempFiles deletes leftovers that use that naming.
 * RewriteTextFile tries the atomic save, falls back to rewriting the file in place, and retries
 * once on a held descriptor when the process runs out. LineReader loads the file through
 * ReadConfigFile and splits it into lines from memory.
 */
#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/config_file.h"

namespace gpr {

namespace {

// Created on first use, never freed, and shared by all threads.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches this thread to the C locale for the lifetime of the object.
class CLocaleScope {
public:
    // uselocale returns the thread's previous locale, which the destructor puts back.
    CLocaleScope() : m_old(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }

private:
    locale_t m_old;
};

// The hook can be swapped by a test while writer threads call DoWrite, so reads and sets of it are
// locked.
std::mutex g_writeFnMutex;
TextWriter::WriteFn g_writeFn;

long DoWrite(int fd, const void* data, size_t size) {
    TextWriter::WriteFn fn;
    {
        std::lock_guard<std::mutex> lk(g_writeFnMutex);
        // The hook is copied under the lock and called outside it, so a slow hook never holds the
        // mutex.
        fn = g_writeFn;
    }
    if (fn) return fn(fd, data, size);
    return ::write(fd, data, size);
}

}  // namespace

std::string CFormatV(const char* fmt, va_list args) {
    CLocaleScope scope;
    char small[256];
    va_list copy;
    // The first vsnprintf consumes the list, so it works on a copy; the second pass uses the
    // original args.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // Output that fits 255 characters is taken from the stack buffer; a longer result n gets n+1
    // bytes for the terminator, which the resize then drops.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string CFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = CFormatV(fmt, args);
    va_end(args);
    return s;
}

double CStrToDouble(std::string_view text, size_t* used) {
    // Copied because a string_view need not end in a null, which strtod_l needs.
    std::string buf(text);
    char* end = nullptr;
    double v = strtod_l(buf.c_str(), &end, CLocale());
    // used is 0 when nothing parsed, since strtod then sets end to the start.
    if (used) *used = static_cast<size_t>(end - buf.c_str());
    return v;
}

namespace {

// A run of decimal digits: its value, where it ends, and whether the value passed `limit` (the rest of the
// digits are still consumed then).
struct DigitRun {
    unsigned long long magnitude = 0;
    size_t end = 0;
    bool over = false;
};

DigitRun ReadDigitRun(std::string_view text, size_t begin, unsigned long long limit) {
    DigitRun run{0, begin, false};
    for (; run.end < text.size() && text[run.end] >= '0' && text[run.end] <= '9'; ++run.end) {
        const unsigned d = static_cast<unsigned>(text[run.end] - '0');
        if (run.over) continue;
        // magnitude*10+d exceeds limit exactly when magnitude > (limit-d)/10. With limit
        // 9223372036854775807 and magnitude 922337203685477580, d=7 gives 922337203685477580 (not
        // over, the value reaches the limit) while d=8 gives …579 (over).
        if (run.magnitude > (limit - d) / 10) run.over = true;
        else run.magnitude = run.magnitude * 10 + d;
    }
    return run;
}

}  // namespace

long long CStrToInt64(std::string_view text, size_t* used, bool* overflow) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const bool neg = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // The negative limit is one larger because |LLONG_MIN| is LLONG_MAX+1.
    const unsigned long long limit = neg ? 9223372036854775808ull : 9223372036854775807ull;
    const DigitRun run = ReadDigitRun(text, i, limit);
    if (overflow) *overflow = run.over;
    const bool noDigits = run.end == i;
    // used counts the leading blanks and sign too, but is 0 when no digit follows: "  -" gives
    // used 0.
    if (used) *used = noDigits ? 0 : run.end;
    if (noDigits) return 0;
    if (run.over) return neg ? LLONG_MIN : LLONG_MAX;
    // A magnitude equal to the negative limit cannot be negated as long long, so it maps straight
    // to LLONG_MIN.
    if (neg) return run.magnitude == limit ? LLONG_MIN : -static_cast<long long>(run.magnitude);
    return static_cast<long long>(run.magnitude);
}

// ---- TextWriter ----

void TextWriter::SetWriteFunctionForTest(WriteFn fn) {
    std::lock_guard<std::mutex> lk(g_writeFnMutex);
    g_writeFn = std::move(fn);
}

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Open(const std::string& path, Mode mode) {
    Close();
    // Reset so a reused writer does not carry the last file's failure, buffer or line state.
    m_failed = false;
    m_buffer.clear();
    m_lastChar = 0;
    m_path = path;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    // Created rw for everyone, less the umask; Append keeps the old content, any other mode
    // empties it.
    m_fd = ::open(path.c_str(), flags, 0666);
    if (m_fd < 0) m_failed = true;
    return m_fd >= 0;
}

bool TextWriter::WriteRaw(const char* data, size_t size) {
    while (size > 0) {
        long n = DoWrite(m_fd, data, size);
        // A zero-byte write makes no progress and counts as a failure, like an error other than
        // EINTR.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TextWriter::Write(std::string_view text) {
    if (m_fd < 0) {
        m_failed = true;
        return false;
    }
    for (char c : text) {
        // A lone LF becomes CRLF; m_lastChar carries across calls, so "a\r" followed by "\nb" adds
        // no second CR.
        if (c == '\n' && m_lastChar != '\r') m_buffer.push_back('\r');
        m_buffer.push_back(c);
        m_lastChar = c;
    }
    // Text stays buffered until 8192 bytes pile up or Flush, Sync or Close is called.
    if (m_buffer.size() >= 8192) return Flush();
    return !m_failed;
}

bool TextWriter::WriteBytes(const void* data, size_t size) {
    if (m_fd < 0) {
        m_failed = true;
        return false;
    }
    m_buffer.append(static_cast<const char*>(data), size);
    // Bytes go out untranslated, but the last one is remembered, so a following Write does not put
    // a CR before an LF that a CR already preceded.
    m_lastChar = size ? static_cast<const char*>(data)[size - 1] : m_lastChar;
    if (m_buffer.size() >= 8192) return Flush();
    return !m_failed;
}

bool TextWriter::WriteLine(std::string_view line) {
    if (m_fd < 0) {
        m_failed = true;
        return false;
    }
    m_buffer.append(line);
    m_buffer.append("\r\n");
    // The line already ends in CRLF, so the state matches what Write leaves after one.
    m_lastChar = '\n';
    if (m_buffer.size() >= 8192) return Flush();
    return !m_failed;
}

bool TextWriter::Printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = CFormatV(fmt, args);
    va_end(args);
    return Write(s);
}

bool TextWriter::Flush() {
    if (m_fd < 0) return false;
    if (!m_buffer.empty()) {
        // The buffer is dropped even when the write failed; the failure stays in m_failed until
        // the next Open.
        WriteRaw(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    return !m_failed;
}

bool TextWriter::Sync() {
    if (!Flush()) return false;
    // EINVAL means the file cannot be synced, which does not count as a failure.
    if (::fsync(m_fd) != 0 && errno != EINVAL) m_failed = true;
    return !m_failed;
}

bool TextWriter::Close() {
    // Closing an already closed writer reports the outcome of its last use.
    if (m_fd < 0) return !m_failed;
    Flush();
    if (::close(m_fd) != 0) m_failed = true;
    m_fd = -1;
    return !m_failed;
}

bool SaveTextFileAtomic(const std::string& path, const std::function<bool(TextWriter&)>& produce) {
    // The random suffix keeps concurrent saves of one path off the same temporary name; the engine
    // is shared, so drawing from it is locked.
    static std::mt19937 rng(std::random_device{}());
    static std::mutex rngMutex;
    unsigned suffix;
    {
        std::lock_guard<std::mutex> lk(rngMutex);
        suffix = rng();
    }
    // A folder or a device node named as the target stays: the rename would put a file in the node's place.
    // (A FIFO or a link in the target's place is replaced by the file, as any other old file.)
    struct stat target {};
    if (::lstat(path.c_str(), &target) == 0 &&
        (S_ISDIR(target.st_mode) || S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))) {
        errno = S_ISDIR(target.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Eight lowercase hex digits, the exact form RemoveStaleTempFiles looks for.
    std::string tmp = path + CFormat(".tmp%08x", suffix);
    TextWriter w;
    if (!w.Open(tmp)) return false;
    bool ok = produce(w);
    // Flush and Close always run, so the descriptor is freed even when produce failed; Sync runs
    // only when everything before it succeeded.
    ok = w.Flush() && ok;
    ok = ok && w.Sync();
    ok = w.Close() && ok;
    // The rename swaps the whole file in at once; on any failure the temporary is removed, keeping
    // the first errno, or EIO when none was set.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        errno = err ? err : EIO;
        return false;
    }
    return true;
}

int RemoveStaleTempFiles(const std::string& path, std::chrono::seconds olderThan) {
    const size_t slash = path.rfind('/');
    // "a.txt" gives the folder ".", "/a" gives "/", and "/x/a" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        // The name must be the prefix plus exactly eight lowercase hex digits, as written by
        // SaveTextFileAtomic.
        if (name.size() != prefix.size() + 8 || name.substr(0, prefix.size()) != prefix) continue;
        if (name.substr(prefix.size()).find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st {};
        // lstat: a link with a matching name is never followed or removed.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Age comes from the modification time: with olderThan at one hour, a file written ten
        // minutes ago stays.
        if (now - st.st_mtime < olderThan.count()) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

namespace {

// Writes all of data at offset through the write seam; 0 or the errno.
int WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    // DoWrite takes no offset, so the position is set first; writes then go through the same test
    // seam as TextWriter.
    if (size > 0 && ::lseek(fd, offset, SEEK_SET) < 0) return errno;
    while (size > 0) {
        const long n = DoWrite(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write makes no progress and is reported as ENOSPC.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int SaveAtomicError(const std::string& path, std::string_view content) {
    // Cleared so a failure that sets no errno comes back as EIO instead of a stale number.
    errno = 0;
    if (SaveTextFileAtomic(path, [content](TextWriter& w) { return w.WriteBytes(content.data(), content.size()); }))
        return 0;
    return errno ? errno : EIO;
}

// One descriptor kept for the rewrite that must not fail for want of one.
std::mutex g_reserveMutex;
// A /dev/null descriptor held open so that closing it frees one slot for the retry in
// RewriteTextFile; -1 when none is held.
int g_reserveFd = -1;

void HoldReserveLocked() {
    // If the open fails, the reserve stays at -1 and the next call tries again.
    if (g_reserveFd < 0) g_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int SaveOrRewrite(const std::string& path, std::string_view content) {
    const int atomic = SaveAtomicError(path, content);
    if (atomic == 0) return 0;
    // The atomic save failed, so the existing file is rewritten through its own descriptor
    // instead.
    const int inPlace = RewriteFileInPlace(path, content);
    // No file to rewrite: why the new one could not be made is the reason to give.
    return inPlace == ENOENT ? atomic : inPlace;
}

}  // namespace

int RewriteFileInPlace(const std::string& path, std::string_view content) {
    int fd;
    do {
        // Opened without O_TRUNC so the old content survives until overwritten; O_NONBLOCK keeps a
        // FIFO from hanging the open, and the check that follows refuses it.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int err = RewriteDescriptorInPlace(fd, content);
    // A close error is reported only when the rewrite itself succeeded.
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

int RewriteDescriptorInPlace(int fd, std::string_view content) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return EINVAL;
    const size_t old = static_cast<size_t>(st.st_size);
    // The growth first: a failure there leaves the old content as it was.
    int err = 0;
    if (content.size() > old) {
        // Old 100 bytes, new 150: bytes 100 to 149 go in first at offset 100, and a failure
        // truncates back to 100.
        err = WriteAllAt(fd, content.data() + old, content.size() - old, static_cast<off_t>(old));
        if (err != 0 && ::ftruncate(fd, static_cast<off_t>(old)) != 0) err = errno;
    }
    // The rest overwrites bytes that already have their blocks; should even that fail, the growth goes
    // again (what the failed write did not reach is the old content).
    if (err == 0) {
        // Then the first min(old, new) bytes are overwritten from offset 0.
        err = WriteAllAt(fd, content.data(), std::min(old, content.size()), 0);
        if (err != 0 && content.size() > old) (void)!::ftruncate(fd, static_cast<off_t>(old));
    }
    // Shrinking happens last: new 60 bytes over old 100 cut the file to 60 after the overwrite.
    if (err == 0 && content.size() < old && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) err = errno;
    // EINVAL from fsync means the file cannot be synced and is not reported.
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    return err;
}

void KeepDescriptorInReserve() {
    std::lock_guard<std::mutex> lk(g_reserveMutex);
    HoldReserveLocked();
}

int RewriteTextFile(const std::string& path, std::string_view content) {
    // The reserve is taken before each attempt, so it is there when descriptors run out.
    KeepDescriptorInReserve();
    const int err = SaveOrRewrite(path, content);
    // Only running out of descriptors, for the process or the system, leads to a retry.
    if (err != EMFILE && err != ENFILE) return err;
    std::lock_guard<std::mutex> lk(g_reserveMutex);
    if (g_reserveFd < 0) return err;
    ::close(g_reserveFd);
    g_reserveFd = -1;
    // One retry with the freed slot; the reserve is taken again afterwards, whatever the retry
    // returned.
    const int retried = SaveOrRewrite(path, content);
    HoldReserveLocked();
    return retried;
}

// ---- LineReader ----

bool LineReader::Open(const std::string& path, size_t maxBytes) {
    Close();
    ConfigFileText file = ReadConfigFile(path, maxBytes);
    // The status is kept even on failure, so the caller can learn why the open failed.
    m_status = file.status;
    if (!file.Ok()) return false;
    OpenText(std::move(file.text));
    return true;
}

void LineReader::OpenText(std::string text) {
    Close();
    m_text = std::move(text);
    m_pos = 0;
    // GetChar reads only while this is set; after Close it returns EOF.
    m_inMemory = true;
    m_status = ConfigFileStatus::Ok;
}

void LineReader::Close() {
    m_inMemory = false;
    m_text.clear();
    m_pos = 0;
}

int LineReader::GetChar() {
    if (!m_inMemory) return EOF;
    // Read as unsigned char, so a byte of 0xFF is not mistaken for EOF.
    return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos++]) : EOF;
}

LineReader::Result LineReader::ReadLine(std::string& line, size_t maxLength) {
    line.clear();
    bool any = false;
    bool tooLong = false;
    for (;;) {
        int c = GetChar();
        if (c == EOF) break;
        any = true;
        if (c == '\n') break;
        // Up to maxLength+1 characters are kept, so a CR right after maxLength characters can
        // still be stripped: with maxLength 4, "abcd\r\n" gives "abcd" as a Line, while "abcde\n"
        // is cut to "abcd" as TooLong.
        if (line.size() < maxLength + 1) line.push_back(static_cast<char>(c));
        else tooLong = true;
    }
    // End only when no character at all was read; a bare "\n" is a Line with empty text.
    if (!any) return Result::End;
    // Only one trailing CR is removed.
    if (!line.empty() && line.back() == '\r' ) line.pop_back();
    if (line.size() > maxLength) {
        line.resize(maxLength);
        tooLong = true;
    }
    return tooLong ? Result::TooLong : Result::Line;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
    ConfigFileText file = ReadConfigFile(path, maxBytes);
    if (!file.Ok()) return std::nullopt;
    // The text is moved out rather than copied.
    return std::move(file.text);
}

}  // namespace gpr
