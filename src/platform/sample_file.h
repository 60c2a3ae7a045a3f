#pragma once
// A binary data file addressed by byte offset: positioned reads and writes share no file position, so a
// reader can never move the place of the next append. -1 means "no file" (0 is a valid descriptor).
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace gpr {

class SampleFile {
public:
    SampleFile() = default;
    ~SampleFile() { Close(); }
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;
    SampleFile(SampleFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    SampleFile& operator=(SampleFile&& other) noexcept;

    // Read and write; created when missing (rw for everyone, less the umask), emptied when present.
    // FIFOs and sockets are refused so that an open can never block.
    bool OpenForRecording(const std::string& path);
    // Read only; regular files only.
    bool OpenForReading(const std::string& path);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // Size in bytes, -1 when it cannot be taken.
    int64_t Size() const;
    // The open file has no name left on the disk (removed, or its folder deleted): what is written to it
    // is lost at the close. False without a file or when it cannot be asked.
    bool Unlinked() const;
    // Reads up to size bytes at offset, looping over interrupted and partial reads until the end of the
    // file. Returns the bytes read (short only at the end of the file) or -1 on an error.
    int64_t ReadAt(void* buffer, size_t size, int64_t offset) const;
    // Writes size bytes at offset, looping over interrupted and partial writes. Returns the bytes written:
    // less than size when the write failed part-way (errno tells why).
    int64_t WriteAt(const void* data, size_t size, int64_t offset);
    // Writes the pieces back to back from offset, in one positioned write when the kernel takes them all,
    // looping over interrupted and partial writes. Returns the bytes written, as WriteAt.
    int64_t WriteVAt(const iovec* pieces, int count, int64_t offset);
    bool Truncate(int64_t size);
    // Puts what was written on the disk (fdatasync): 0, or the system's error number.
    int Sync();

    // Test seam: replaces pwrite(2) for every sample file of the process (nullptr restores it); WriteVAt
    // then hands it the pieces gathered into one buffer, so each call is one write of a batch. Set it only
    // while no sample file is being written.
    using WriteFn = std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)>;
    static void SetWriteFunctionForTest(WriteFn fn);
    // Test seam: replaces fdatasync(2) for every sample file (nullptr restores it).
    using SyncFn = std::function<int(int fd)>;
    static void SetSyncFunctionForTest(SyncFn fn);

private:
    bool OpenChecked(const std::string& path, int flags, bool regularOnly);
    int m_fd = -1;
};

}  // namespace gpr
