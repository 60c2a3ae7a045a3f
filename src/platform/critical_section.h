#pragma once
// Re-entrant lock: the program takes some locks again on the same thread (a paint inside a reload, the
// driver calling itself), so a plain mutex would deadlock.
#include <cassert>
#include <mutex>

namespace gpr {

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

    // Lets std::lock_guard / std::unique_lock take it directly.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Scope guard; every early return releases the lock.
class ScopedLock {
public:
    explicit ScopedLock(CCriticalSection& cs) : m_cs(&cs) { m_cs->Lock(); }
    // A null lock is wiring that was forgotten: debug builds stop here rather than run unguarded.
    explicit ScopedLock(CCriticalSection* cs) : m_cs(cs) {
        assert(cs != nullptr && "ScopedLock given a null lock");
        if (m_cs) m_cs->Lock();
    }
    ~ScopedLock() { Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    void Unlock() {
        if (m_cs) { m_cs->Unlock(); m_cs = nullptr; }
    }

private:
    CCriticalSection* m_cs;
};

}  // namespace gpr
