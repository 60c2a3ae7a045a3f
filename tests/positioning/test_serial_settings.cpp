// The mapping of a settings row onto the terminal flags, checked on the structure itself: a pseudo-terminal
// forces 8 bits without parity, so parity and data bits cannot be seen on the line in the suite.
#include <asm/termbits.h>
#include <gtest/gtest.h>

#include "platform/serial_port.h"
#include "positioning/gps_port.h"

namespace gpr {
namespace {

// Apply starts from a termios2 holding cooked-terminal input, output and local flags, hardware
// flow control, hang-up on close and 38400 baud, so each test can see what ApplySerialSettings
// clears or replaces; ok, when given, always receives its return value.
termios2 Apply(const SerialSettings& s, bool* ok = nullptr) {
    termios2 t{};
    t.c_iflag = ICRNL | IXON | ISTRIP;
    t.c_oflag = OPOST;
    t.c_lflag = ECHO | ICANON | ISIG;
    t.c_cflag = B38400 | CS8 | CRTSCTS | HUPCL;
    const bool r = ApplySerialSettings(s, t);
    if (ok) *ok = r;
    return t;
}

TEST(SerialSettings, EveryRowMapsToItsFlags) {
    for (size_t i = 0; i < kGpsBaudRates.size(); ++i) {
        SerialSettings s;
        s.baudRate = kGpsBaudRates[i];
        bool ok = false;
        const termios2 t = Apply(s, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t.c_ospeed, speed_t(s.baudRate));
        EXPECT_EQ(t.c_ispeed, speed_t(s.baudRate));
        // CBAUD holds a standard speed code; rates in the table with no code of their own, 14400
        // and 56000, must come out as BOTHER, with the exact rate carried only in c_ispeed and
        // c_ospeed.
        const tcflag_t code = t.c_cflag & CBAUD;
        if (s.baudRate == 14400 || s.baudRate == 56000) {
            EXPECT_EQ(code, tcflag_t(BOTHER)) << s.baudRate;
        } else {
            EXPECT_NE(code, tcflag_t(BOTHER)) << s.baudRate;
        }
    }
    // Rates that do have a code must use that code itself, e.g. 19200 gives B19200 rather than
    // BOTHER plus a number.
    EXPECT_EQ(Apply({19200, 8, SerialParity::None, SerialStopBits::One}).c_cflag & CBAUD, tcflag_t(B19200));
    EXPECT_EQ(Apply({9600, 8, SerialParity::None, SerialStopBits::One}).c_cflag & CBAUD, tcflag_t(B9600));

    // sizes is indexed alongside kGpsDataBits, so the table must list 6, 7 and 8 bits in that
    // order and hold no more than three entries.
    const tcflag_t sizes[] = {CS6, CS7, CS8};
    for (size_t i = 0; i < kGpsDataBits.size(); ++i) {
        EXPECT_EQ(Apply({9600, kGpsDataBits[i], SerialParity::None, SerialStopBits::One}).c_cflag & CSIZE, sizes[i]);
    }

    struct ParityRow {
        SerialParity parity;
        tcflag_t flags;
    };
    // Mark and Space use CMSPAR stick parity, where PARODD then picks a mark (set) or space
    // (clear) bit; input parity checking with INPCK is expected exactly when some parity is on.
    const tcflag_t parityMask = PARENB | PARODD | CMSPAR;
    for (auto [parity, flags] : {ParityRow{SerialParity::None, 0}, ParityRow{SerialParity::Even, PARENB},
                                 ParityRow{SerialParity::Odd, PARENB | PARODD},
                                 ParityRow{SerialParity::Mark, PARENB | CMSPAR | PARODD},
                                 ParityRow{SerialParity::Space, PARENB | CMSPAR}}) {
        const termios2 t = Apply({9600, 8, parity, SerialStopBits::One});
        EXPECT_EQ(t.c_cflag & parityMask, flags) << int(parity);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, parity != SerialParity::None) << int(parity);
    }
    // Two stop bits set CSTOPB and one clears it.
    EXPECT_EQ(Apply({9600, 8, SerialParity::None, SerialStopBits::Two}).c_cflag & CSTOPB, tcflag_t(CSTOPB));
    EXPECT_EQ(Apply({9600, 8, SerialParity::None, SerialStopBits::One}).c_cflag & CSTOPB, 0u);
}

TEST(SerialSettings, RawLineWithoutFlowControl) {
    const termios2 t = Apply(SerialSettings{});
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
}

TEST(SerialSettings, WhatTheLineCannotExpress) {
    for (int bits : kGpsDataBits) {
        bool ok = true;
        // termios has only one or two stop bits, so one and a half is refused for every data-bit
        // width.
        Apply({9600, bits, SerialParity::None, SerialStopBits::OneAndHalf}, &ok);
        EXPECT_FALSE(ok) << bits;
    }
    bool ok = true;
    // A zero rate and 9 data bits are refused as well; ok is overwritten by each call, so the
    // second check does not lean on the first.
    Apply({0, 8, SerialParity::None, SerialStopBits::One}, &ok);
    EXPECT_FALSE(ok);
    Apply({9600, 9, SerialParity::None, SerialStopBits::One}, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace gpr
