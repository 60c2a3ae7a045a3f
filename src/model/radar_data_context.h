#pragma once
// What the radar data store needs from the rest of the program, handed in at construction so that the
// store can be built and tested alone. The application state fills it; tests fill it with fakes.
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/critical_section.h"
#include "platform/notifier.h"

namespace gpr {

class CMeasParamSet;

// The unit query that decides between one-slot and eight-slot naming (the driver implements it).
class IUnitInfo {
public:
    virtual ~IUnitInfo() = default;
    // True for the eight-slot unit; a unit that never answered counts as eight slots.
    virtual bool IsSlottedUnit() = 0;
};

// One GPS coordinate file of a slot and channel (the GPS writer implements it).
class IGpsFile {
public:
    virtual ~IGpsFile() = default;
    // Takes the channel's ".rd3" path and derives its own name and extension from it.
    virtual void SetFileName(const std::string& rd3Path) = 0;
    // 1 when the file is open for writing, 0 otherwise.
    virtual int Open(int traceCount) = 0;
    virtual int Close() = 0;
    // The path the file is (or would be) written to; empty when unnamed.
    virtual std::string Path() const = 0;
    // One line for the current fix tagged with the channel's trace count: 0 when the file is not open.
    virtual int WriteRecord(int /*traceCount*/) { return 0; }
    // The trace count the last line was asked for (the GPS-fix message writes only when it moved on).
    virtual int LastTrace() const { return 0; }
};

struct RadarDataContext {
    std::function<bool()> isMeasuring;    // a measurement runs
    std::function<bool()> isViewOnly;     // a stored measurement is open for viewing
    std::function<bool()> isGpsPortOpen;  // GPS recording is on
    std::function<std::string()> dataFolder;
    std::function<std::string()> baseName;
    CMeasParamSet* params = nullptr;
    // The owner's locks: they live as long as the owner, so the pointers never change.
    CCriticalSection* lockTraceData = nullptr;
    CCriticalSection* lockDataFile = nullptr;
    CCriticalSection* lockEmData = nullptr;
    CCriticalSection* lockDriver = nullptr;
    IUnitInfo* unit = nullptr;           // null: counts as eight slots
    Notifier* notifier = nullptr;        // null: the program-wide notifier
    std::function<std::unique_ptr<IGpsFile>()> makeGpsFile;  // null: no GPS files

    bool Measuring() const { return isMeasuring && isMeasuring(); }
    bool ViewOnly() const { return isViewOnly && isViewOnly(); }
    bool GpsPortOpen() const { return isGpsPortOpen && isGpsPortOpen(); }
    std::string DataFolder() const { return dataFolder ? dataFolder() : std::string(); }
    std::string BaseName() const { return baseName ? baseName() : std::string(); }
    // A store built alone (no lock handed in) guards itself with locks of its own context.
    CCriticalSection* LockTraceData() const { return lockTraceData ? lockTraceData : &own->traceData; }
    CCriticalSection* LockDataFile() const { return lockDataFile ? lockDataFile : &own->dataFile; }
    CCriticalSection* LockEmData() const { return lockEmData ? lockEmData : &own->emData; }
    CCriticalSection* LockDriver() const { return lockDriver ? lockDriver : &own->driver; }
    Notifier* GetNotice() const { return notifier ? notifier : GetNotifier(); }

    struct OwnLocks {
        CCriticalSection traceData, dataFile, emData, driver;
        // Serialises the writes of ".rad" files (the UI thread's and the periodic update's); the count
        // goes up with each write, so an update formatted before a newer write can tell and give way.
        std::mutex headerFile;
        uint64_t headerWrites = 0;
    };
    // Shared by the copies of one context, so that they guard the same data with the same lock.
    std::shared_ptr<OwnLocks> own = std::make_shared<OwnLocks>();
};

}  // namespace gpr
