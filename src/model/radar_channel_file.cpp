/*
 * Records and reads the sample file of one channel beside the header it inherits. Create resets
 * the header, opens the file for recording and holds its folder; OpenRead reads the header and
 * derives the trace count from the file size. Trace i is S = m_nSamples 16-bit samples at byte i ×
 * S × 2. StageTrace fills write-ring slots and FlushStaged writes them in one call, under the
 * data-file lock, advancing m_nNextOffset only by whole traces.
 */
#include "model/radar_channel_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "model/radar_data_context.h"
#include "platform/paths.h"

namespace gpr {

CRadarChannelFile::CRadarChannelFile(int displayCapacity)
    : m_pRing(std::make_unique<CTraceRing>(displayCapacity)) {
    m_pRing->Attach(this, nullptr);
}

void CRadarChannelFile::Attach(int slot, int channel, const RadarDataContext* ctx) {
    m_nSlot = slot;
    m_nChannel = channel;
    m_pCtx = ctx;
    // The header gets the same context, so its writes join the store's header serialisation.
    m_pHeaderCtx = ctx;
    m_pRing->Attach(this, ctx);
}

int CRadarChannelFile::Create() {
    Close();
    ResetKeepingTexts();
    m_nNextOffset = 0;
    if (!m_file.OpenForRecording(m_strRd3Path)) return 5;
    // The header follows its ".rd3" should the folder be renamed while recording.
    const size_t slash = m_strRadPath.rfind('/');
    // The directory is held with its trailing slash; a path without a slash holds no folder.
    if (slash != std::string::npos) m_pRadFolder = HeldFolder::Open(m_strRadPath.substr(0, slash + 1));
    m_bRecording = true;
    m_pRing->Allocate();
    m_pRing->Populate();
    return 0;
}

int CRadarChannelFile::OpenRead() {
    Close();
    Read();  // a missing header leaves the previous values (after a close: 0 samples)
    if (!m_file.OpenForReading(m_strRd3Path)) {
        Reset();
        return 5;
    }
    const int64_t size = m_file.Size();
    if (size > 0 && m_nSamples > 0) {
        // Bytes of a partial last trace are ignored: 10241 bytes with S = 512 give 10 traces and a
        // next offset of 10240.
        const int64_t count = size / m_nSamples / 2;
        m_nLastTrace = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
        m_nNextOffset = static_cast<int64_t>(m_nLastTrace) * m_nSamples * 2;
        if (m_pCtx && m_pCtx->params) ApplyToParams(m_nSlot, m_nChannel);
        return 0;
    }
    Close();
    Reset();
    // An empty file gives 3; no sample count or a negative size gives 5.
    return size == 0 ? 3 : 5;
}

int CRadarChannelFile::ReadTrace(int32_t i, int16_t* samples, int capacity) const {
    if (!samples || capacity <= 0) return 1;
    // At most capacity samples are read, but the offset uses the full stride S, so a small buffer
    // still gets the start of trace i.
    const int want = std::clamp(m_nSamples, 0, capacity);
    int64_t got = -1;
    if (i >= 0 && want > 0 && m_file.IsOpen())
        got = m_file.ReadAt(samples, sizeof(int16_t) * want, static_cast<int64_t>(i) * m_nSamples * 2);
    // A failed read counts as nothing and an odd last byte is dropped; everything after the whole
    // samples is zeroed.
    const int64_t whole = std::max<int64_t>(got, 0) / 2;  // complete samples read
    std::memset(samples + whole, 0, sizeof(int16_t) * (capacity - whole));
    return got == static_cast<int64_t>(sizeof(int16_t)) * want && want > 0 ? 0 : 1;
}

void CRadarChannelFile::Close() {
    if (m_file.IsOpen()) {
        m_pRing->Allocate();
        m_file.Close();
    }
    m_pRadFolder.reset();
    m_nNextOffset = 0;
    m_nStaged = 0;
    m_bRecording = false;
    m_meaBuf.Reset();
}

CCriticalSection* CRadarChannelFile::DataFileLock() const {
    static CCriticalSection standalone;
    return m_pCtx ? m_pCtx->LockDataFile() : &standalone;
}

int32_t CRadarChannelFile::AppendTrace(const int16_t* samples, int count) {
    ScopedLock lock(DataFileLock());
    // Traces staged earlier go out first so the new number follows them; if that write fails
    // nothing new is staged.
    if (m_nStaged > 0 && FlushStaged().failed) return kAppendWriteFailed;
    const int32_t traceNo = StageTrace(samples, count);
    if (traceNo < 0) return traceNo;
    return FlushStaged().failed ? kAppendWriteFailed : traceNo;
}

int32_t CRadarChannelFile::StageTrace(const int16_t* samples, int count) {
    ScopedLock lock(DataFileLock());
    if (!IsRecording()) return kAppendNoFile;
    const int s = m_nSamples;
    if (s < 1 || s > kMaxTraceSamples) return kAppendBadSamples;
    if (m_nStaged >= CMeaBuf::kSlots - 1) return kAppendBatchFull;
    const int64_t bytes = static_cast<int64_t>(s) * 2;
    // Whole traces in the file plus those staged: offset 10240, S = 512 and 2 staged give trace
    // 12.
    const int64_t traceNo = m_nNextOffset / bytes + m_nStaged;
    if (traceNo > INT32_MAX) return kAppendFileFull;

    // The ring slot doubles as the buffer of the write: the file and the display get the same S samples.
    int16_t* slot = m_meaBuf.Slot((m_meaBuf.m_nWrite + m_nStaged) % CMeaBuf::kSlots);
    const int n = samples ? std::clamp(count, 0, s) : 0;
    if (n > 0) std::memcpy(slot, samples, sizeof(int16_t) * n);
    if (n < s) std::memset(slot + n, 0, sizeof(int16_t) * (s - n));
    ++m_nStaged;
    return static_cast<int32_t>(traceNo);
}

CRadarChannelFile::FlushResult CRadarChannelFile::FlushStaged() {
    ScopedLock lock(DataFileLock());
    FlushResult res;
    const int staged = m_nStaged;
    // Clearing the count first means a failed flush, or one after recording stopped, drops the
    // whole batch.
    m_nStaged = 0;
    if (staged == 0 || !IsRecording()) return res;
    const int64_t bytes = static_cast<int64_t>(m_nSamples) * 2;
    iovec pieces[CMeaBuf::kSlots];
    for (int i = 0; i < staged; ++i)
        pieces[i] = {m_meaBuf.Slot((m_meaBuf.m_nWrite + i) % CMeaBuf::kSlots), static_cast<size_t>(bytes)};
    const int64_t want = bytes * staged;
    const int64_t done = m_file.WriteVAt(pieces, staged, m_nNextOffset);
    res.failed = done < want;
    // Three staged traces of 1024 bytes with 2500 bytes written store 2, and the file is cut to
    // the offset plus 2048.
    res.stored = res.failed ? static_cast<int>(std::max<int64_t>(done, 0) / bytes) : staged;
    // Never leave a partial trace: it would shift every later trace of a continued measurement.
    if (res.failed) m_file.Truncate(m_nNextOffset + res.stored * bytes);
    for (int i = 0; i < res.stored; ++i) {
        m_meaBuf.SetTraceNumber(m_meaBuf.m_nWrite, static_cast<int32_t>(m_nNextOffset / bytes));
        m_meaBuf.AdvanceWrite();
        m_nNextOffset += bytes;
    }
    return res;
}

}  // namespace gpr
