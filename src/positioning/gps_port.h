#pragma once
// The GPS receiver on a serial port: its settings, the open port and the reader thread that turns what the
// receiver sends into the application's current fix every 200 ms.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/owned_thread.h"
#include "platform/serial_port.h"
#include "positioning/gps_parser.h"
#include "resources/string_ids.h"

namespace gpr {

class Logger;
class Notifier;
class UiPost;


// One fix. All zero with empty texts: no fix.
struct GpsFix {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
    double altitude = 0.0;
    float hdop = 0.0f;
    double fixTime = 0.0;    // OLE date
    std::string ew;          // "E", "W" or empty (TSIP: the sign tells)
    std::string ns;          // "N", "S" or empty

    bool operator==(const GpsFix&) const = default;
};

// The serial-settings tables; a setting is an index into its table.
constexpr int kGpsPortCount = 22;  // "COM1" .. "COM22"
constexpr std::array<int, 10> kGpsBaudRates = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
constexpr std::array<int, 3> kGpsDataBits = {6, 7, 8};
constexpr std::array<const char*, 5> kGpsParityNames = {"Even", "Mark", "None", "Odd", "Space"};
constexpr std::array<SerialParity, 5> kGpsParityValues = {SerialParity::Even, SerialParity::Mark, SerialParity::None,
                                                          SerialParity::Odd, SerialParity::Space};
constexpr std::array<const char*, 3> kGpsStopBitNames = {"1", "1.5", "2"};
constexpr std::array<SerialStopBits, 3> kGpsStopBitValues = {SerialStopBits::One, SerialStopBits::OneAndHalf,
                                                             SerialStopBits::Two};
constexpr std::array<const char*, 2> kGpsProtocolNames = {"TSIP", "NMEA"};
constexpr std::array<const char*, 4> kGpsFileTypes = {"Drovanik Standard (*.cor)", "WSKTRANS (*.fri)",
                                                      "UTM coordinates (*.utm)", "Raw $GPGGA (*.gga)"};
// "COM1" for 0 ... "COM22" for 21; empty outside the table.
std::string GpsPortName(int index);
// The device that stands for a port index: "COMn" is /dev/ttyS<n-1>; empty outside the table.
std::string GpsPortDevice(int index);

// What the port needs from the application: the sentence lock, where the current fix goes, and the ways
// to reach the user-interface thread.
struct GpsPortLinks {
    CCriticalSection* lockGpsSentence = nullptr;
    // Copies a fix into the application's current fix under its own lock (never while holding another).
    std::function<void(const GpsFix&)> storeFix;
    UiPost* ui = nullptr;              // null: the program-wide one
    Notifier* notifier = nullptr;      // null: the program-wide one
    Logger* log = nullptr;             // diagnostic log; null: none
    std::function<int64_t()> utcNow;   // seconds since 1970, UTC; empty: the system clock
};

class CGPSPort {
public:
    CGPSPort();
    ~CGPSPort();
    CGPSPort(const CGPSPort&) = delete;
    CGPSPort& operator=(const CGPSPort&) = delete;

    // Before the first Open.
    void SetLinks(GpsPortLinks links);

    // Opens and configures the port from the settings and starts the reader; on failure shows the message
    // and leaves the port closed. An open port (and its reader) is closed first. The message is shown with
    // no lock held: its event loop may reach this port again (a second toggle, the frame's close).
    bool Open();
    // Stops and joins the reader, then closes the port.
    void Close();
    void Enable(bool on);
    // At exit: stops and joins the reader but keeps the port and m_bOpen, so "GPS on" is saved as it was.
    void Shutdown();
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }
    bool ReaderRunning() const { return m_thread.Joinable(); }

    // The device Open uses: m_strDevice when set, else the device of m_nComPort.
    std::string DevicePath() const;
    SerialSettings Settings() const;  // valid only for indexes inside their tables

    // One read of the receiver: serial bytes, parsing, and the sentence texts published under the sentence
    // lock. 1 when it brought data (an accepted NMEA line; a TSIP 0x4A, 0x5A or 0x6D packet).
    int Read();
    // One pass of the reader thread without its sleep: read, build the fix, store it and post WM_GPS_FIX.
    void Pass();

    // Getters of the current sentence (each copies it under the sentence lock).
    std::string GetSentence() const;
    std::array<std::string, 3> GetGsv() const;
    std::string GetNmeaTimeText() const;
    double GetLatitude() const;
    std::string GetNS() const;
    double GetLongitude() const;
    std::string GetEW() const;
    int GetFixQuality() const;  // TSIP: always 1
    float GetHdop() const;
    double GetAltitude() const;
    std::string GetTsipTimeText() const;
    double GetFixDateTime() const;
    // Reader thread only (or while no reader runs).
    const std::vector<CSatellite>& Satellites() const { return m_parser.Satellites(); }

    // Tests: read from `source` in place of the serial port, as an open port with no reader thread would.
    using ByteSource = std::function<size_t(uint8_t* data, size_t size)>;
    void AttachSourceForTest(ByteSource source);

    // Settings (written by the settings dialog and the profile while the port is closed).
    int m_nComPort = 0;
    int m_nBaudRate = 5;  // 19200
    int m_nByteSize = 2;  // 8
    int m_nParity = 2;    // None
    int m_nStopBits = 0;  // 1
    int m_nProtocol = 1;  // NMEA
    int m_nOutputFormat = 0;
    std::string m_strDevice;  // a device path typed or chosen by the operator; empty: from m_nComPort
    // The operator's choice of GPS recording ("Log GPS On/Off"), whether or not the port could be opened:
    // a port another copy holds must not turn the recording off for the next start. UI thread only.
    bool m_bLogWanted = false;

    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bRunning{false};

private:
    // Open with m_control held: 0 when open, else the id of the message to show once it is released.
    uint32_t OpenLocked();
    void StopReader();
    void CloseLocked();  // with m_control held
    void ReaderBody(OwnedThread& self);
    void ShowError(uint32_t id);
    void StoreAndPost(const GpsFix& fix);
    void PostException();
    int64_t UtcNow() const;
    float TsipTimeOfFix() const;  // a copy under the sentence lock
    bool Nmea() const { return m_activeProtocol.load(std::memory_order_acquire) == GpsProtocol::Nmea; }

    GpsPortLinks m_links;
    std::mutex m_control;  // Open, Close, Enable and Shutdown one at a time
    SerialPort m_serial;
    ByteSource m_testSource;
    OwnedThread m_thread;
    CGpsParser m_parser;  // the receive buffer and carried bytes; reader thread only
    // Set while no reader runs; the getters read it on any thread.
    std::atomic<GpsProtocol> m_activeProtocol{GpsProtocol::Nmea};

    // Written by the reader under the sentence lock; read by others under it.
    std::string m_strSentence;
    std::array<std::string, 3> m_strGsv;
    // TSIP values of the last decoded packets.
    float m_fTsipLatitude = 0.0f;
    float m_fTsipLongitude = 0.0f;
    float m_fTsipAltitude = 0.0f;
    float m_fTsipHdop = 0.0f;
    float m_fTsipTimeOfFix = 0.0f;

    // Reader state across passes.
    GpsParseResult m_lastRead;
    std::string m_prevSentence;
    int m_nNoData = 0;
};

}  // namespace gpr
