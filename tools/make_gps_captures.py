#!/usr/bin/env python3
"""Writes the receiver captures of the GPS replay test (tests/positioning/data/*.nmea, *.tsip).

No receiver was recorded: every sentence and packet is composed here from the NMEA 0183 sentence layouts and
the TSIP packet layouts, with the faults a serial line shows in the field (a port opened mid-sentence, a
damaged checksum, line noise, a capture cut mid-packet). Each file starts with "# " comment lines (how it was
made, and "# baud: N": the replay lets the receiver send without pause at that rate, ten bits a byte, and
each 200 ms pass reads what arrived); the receiver's bytes follow. The rates are chosen so that one second
of output takes about a second on the line, as it would with the receiver set up that way. Run it again after changing a capture, then rewrite the goldens (GPR_REWRITE_GOLDENS=1)."""
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'positioning', 'data')


def checksum(body):
    s = 0
    for c in body.encode('ascii'):
        s ^= c
    return '%02X' % s


def sentence(body, damage=None):
    """"$body*hh"; damage=(old, new) changes the text after the checksum was taken (a bit flipped on the wire)."""
    text = '$' + body + '*' + checksum(body)
    if damage:
        text = text.replace(damage[0], damage[1], 1)
    return text


def header(lines, baud):
    return ''.join('# ' + l + '\n' for l in lines) + '# baud: %d\n' % baud


def ddmm(value, deg_digits, decimals):
    deg = int(value)
    minutes = (value - deg) * 60.0
    return '%0*d%0*.*f' % (deg_digits, deg, decimals + 3, decimals, minutes)


def gga(talker, t, lat, ns, lon, ew, quality, sats, hdop, alt, geoid, age='', station='', decimals=4):
    if quality == 0:
        return '%sGGA,%s,,,,,0,%02d,,,M,,M,,' % (talker, t, sats)
    return '%sGGA,%s,%s,%s,%s,%s,%d,%02d,%s,%.1f,M,%.1f,M,%s,%s' % (
        talker, t, ddmm(lat, 2, decimals), ns, ddmm(lon, 3, decimals), ew, quality, sats, hdop, alt, geoid, age,
        station)


def rmc(talker, t, lat, ns, lon, ew, date, valid=True, mode='A'):
    if not valid:
        return '%sRMC,%s,V,,,,,,,%s,,,N' % (talker, t, date)
    return '%sRMC,%s,A,%s,%s,%s,%s,0.02,31.66,%s,,,%s' % (talker, t, ddmm(lat, 2, 4), ns, ddmm(lon, 3, 4), ew, date,
                                                         mode)


def gsv(talker, sats, signal=None):
    """Satellites (prn, elevation, azimuth, snr; None leaves a field empty) four to a sentence."""
    total = (len(sats) + 3) // 4
    out = []
    for k in range(total):
        fields = ['%sGSV' % talker, str(total), str(k + 1), '%02d' % len(sats)]
        for prn, el, az, snr in sats[4 * k:4 * k + 4]:
            fields += ['%02d' % prn, '' if el is None else '%02d' % el, '' if az is None else '%03d' % az,
                       '' if snr is None else '%02d' % snr]
        if signal is not None:
            fields.append(str(signal))
        out.append(','.join(fields))
    return out


def hhmmss(seconds, decimals):
    h, m, s = seconds // 3600, seconds // 60 % 60, seconds % 60
    return '%02d%02d%02d' % (h, m, s) + ('.' + '0' * decimals if decimals else '')


GPS_SATS = [(10, 63, 137, 17), (7, 61, 98, 15), (5, 59, 290, 20), (8, 54, 157, 30), (2, 39, 223, 19),
            (13, 28, 70, 17), (26, 23, 252, None), (4, 14, 186, 14), (29, 9, 301, 24), (16, 9, 20, None),
            (36, None, None, None)]


def gps_only():
    lines = []
    start = 9 * 3600 + 27 * 60 + 45
    lat, lon, alt = 53.36133667, 6.50562, 61.7
    for k in range(12):
        t = hhmmss(start + k, 3)
        date = '140324'
        if k == 0:
            # The receiver has no fix yet.
            lines.append(sentence(gga('GP', t, 0, '', 0, '', 0, 0, '', 0, 0)))
            lines.append(sentence('GPGSA,A,1,,,,,,,,,,,,,,,'))
            lines += [sentence(s) for s in gsv('GP', GPS_SATS[:4])]
            lines.append(sentence(rmc('GP', t, 0, '', 0, '', date, valid=False)))
            continue
        if k == 8:
            k_used = 7  # the receiver sends the previous second again
        else:
            k_used = k
        t = hhmmss(start + k_used, 3)
        la = lat + k_used * 0.0000083
        lo = lon + k_used * 0.0000067
        al = alt + 0.1 * k_used
        quality, age, station, hdop = (2, '3.2', '0120', '0.95') if k >= 10 else (1, '', '', '1.03')
        body = gga('GP', t, la, 'N', lo, 'W', quality, 8, hdop, al, 55.2, age, station)
        # Second 5: a bit flipped on the wire in the GGA; the receiver's checksum no longer matches.
        lines.append(sentence(body, damage=(',N,', ',M,') if k == 5 else None))
        lines.append(sentence('GPGSA,A,3,10,07,05,02,29,04,08,13,,,,,1.72,%s,1.38' % hdop))
        lines += [sentence(s) for s in gsv('GP', GPS_SATS)]
        lines.append(sentence(rmc('GP', t, la, 'N', lo, 'W', date, mode='D' if quality == 2 else 'A')))
    text = ''.join(l + '\r\n' for l in lines)
    # The port opened in the middle of a GSV line; the capture ends in the middle of a GGA.
    text = '6,09,020,,36,,,*76\r\n' + text + '$GPGGA,092757.000,5321.6'
    return header([
        'A GPS-only receiver (GP talker) at 1 Hz: GGA, GSA, three GSV and RMC each second, CR LF line ends.',
        'Made by tools/make_gps_captures.py for this suite from the NMEA 0183 sentence layouts; no receiver was',
        'recorded. The port opens mid-line; the first second has no fix; the GGA of the sixth second was damaged',
        'on the wire (its checksum no longer matches); the ninth second repeats the eighth; the last two are',
        'differential fixes; the capture ends inside a GGA.',
    ], 4800) + text


GN_GPS = [(5, 43, 84, 41), (13, 61, 238, 44), (15, 47, 130, 43), (18, 22, 58, 38), (20, 32, 289, 40),
          (23, 12, 141, 33), (24, 18, 26, 36), (29, 65, 331, 46)]
GN_GLO = [(68, 31, 102, 39), (69, 62, 41, 45), (78, 25, 327, 37), (79, 58, 285, 44), (85, 18, 210, 34)]
GN_GAL = [(4, 52, 77, 42), (9, 35, 260, 39), (11, 70, 190, 45), (36, 14, 12, 31)]
GN_BDS = [(19, 40, 120, 38), (20, 66, 300, 43), (35, 21, 33, 30)]


def multi_gnss():
    lines = []
    start = 10 * 3600 + 15 * 60 + 22
    lat, lon, alt = 33.85473333, 18.39994167, 14.9
    for k in range(8):
        t = hhmmss(start + k, 2)
        la = lat - k * 0.0000045
        lo = lon + k * 0.0000031
        al = alt + 0.05 * k
        quality = 4 if k >= 5 else (5 if k >= 3 else 2)  # DGPS, then RTK float, then RTK fixed
        lines.append(sentence(rmc('GN', t, la, 'S', lo, 'E', '140324', mode='D') + ',V'))
        lines.append(sentence('GNVTG,31.66,T,,M,0.012,N,0.022,K,D'))
        lines.append(sentence(gga('GN', t, la, 'S', lo, 'E', quality, 20, '0.71', al, 32.4, '1.0', '0000',
                                  decimals=6 if k >= 3 else 4)))
        lines.append(sentence('GNGSA,A,3,05,13,15,18,20,23,24,29,,,,,1.24,0.71,1.02,1'))
        lines.append(sentence('GNGSA,A,3,68,69,78,79,85,,,,,,,,1.24,0.71,1.02,2'))
        lines.append(sentence('GNGSA,A,3,04,09,11,36,,,,,,,,,1.24,0.71,1.02,3'))
        lines.append(sentence('GNGSA,A,3,19,20,35,,,,,,,,,,1.24,0.71,1.02,4'))
        lines += [sentence(s) for s in gsv('GP', GN_GPS, 1)]
        lines += [sentence(s) for s in gsv('GL', GN_GLO, 1)]
        lines += [sentence(s) for s in gsv('GA', GN_GAL, 7)]
        lines += [sentence(s) for s in gsv('GB', GN_BDS, 1)]
        lines.append(sentence('GNGLL,%s,S,%s,E,%s,A,D' % (ddmm(la, 2, 4), ddmm(lo, 3, 4), t)))
        if k == 0:
            lines.append(sentence('GNTXT,01,01,02,ANTSTATUS=OK'))
    text = ''.join(l + '\r\n' for l in lines)
    return header([
        'A multi-constellation receiver (GPS, GLONASS, Galileo, BeiDou; GN talker for the combined solution)',
        'at 1 Hz with NMEA 4.1 fields (system id in GSA, signal id in GSV), CR LF line ends. Made by',
        'tools/make_gps_captures.py for this suite from the NMEA 0183 sentence layouts; no receiver was',
        'recorded. Southern and eastern hemispheres; DGPS, then RTK float and RTK fixed with six decimals.',
    ], 9600) + text


def lf_only():
    lines = []
    start = 18 * 3600 + 5 * 60 + 10
    lat, lon, alt = 37.77490, 122.41982, 16.2
    for k in range(10):
        t = hhmmss(start + k, 0)
        la = lat + k * 0.0000102
        lo = lon - k * 0.0000044
        if k in (4, 5):
            # Under a bridge: no fix for two seconds.
            lines.append(sentence(gga('GP', t, 0, '', 0, '', 0, 3, '', 0, 0)))
            lines.append(sentence(rmc('GP', t, 0, '', 0, '', '140324', valid=False)))
            continue
        lines.append(sentence(gga('GP', t, la, 'N', lo, 'W', 1, 7, '1.4', alt + 0.2 * k, -29.9)))
        lines.append(sentence('GPGSA,A,3,02,05,12,15,18,25,29,,,,,2.1,1.4,1.6'))
        lines.append(sentence(rmc('GP', t, la, 'N', lo, 'W', '140324')))
        if k == 6:
            # Line noise from a loose connector: bytes without meaning, then the line feed of the next line.
            lines.append('\x7f\x00\x13\x88\xf0?\x1b$GP')
    text = ''.join(l + '\n' for l in lines)
    return header([
        'A receiver that ends its lines with LF alone: GGA, GSA and RMC at 1 Hz west of 120 degrees W.',
        'Made by tools/make_gps_captures.py for this suite from the NMEA 0183 sentence layouts; no receiver was',
        'recorded. Two seconds without a fix in the middle, and one burst of line noise.',
    ], 2400).encode('ascii') + text.encode('latin-1')


def tsip_packet(pid, data):
    out = bytearray([0x10, pid])
    for b in data:
        out.append(b)
        if b == 0x10:
            out.append(0x10)
    out += b'\x10\x03'
    return bytes(out)


PI = 3.1415926535898


def f32(v):
    return struct.pack('>f', v)


def tsip():
    sats = [(5, 12.5, 0.61, 1.82), (13, 20.0, 0.95, 4.40), (16, 7.75, 0.21, 5.97), (29, 18.0, 1.21, 0.35),
            (21, 3.0, 9.99, 9.99)]  # the last one: the receiver does not know its angles yet
    lat, lon, alt = -33.4489, -70.6693, 520.5
    week_seconds = 4 * 86400 + 12 * 3600 + 30 * 60  # Thursday 12:30:00 of the GPS week
    out = bytearray()
    for k in range(8):
        tof = float(week_seconds + k)
        out += tsip_packet(0x41, f32(tof) + struct.pack('>h', 2305) + f32(18.0))  # GPS time: not decoded
        out += tsip_packet(0x46, bytes([0, 0]))  # health: not decoded
        hdop = 2.25 if k < 4 else 1.5  # 2.25 is 40 10 00 00: a stuffed DLE inside the float
        out += tsip_packet(0x6D, bytes([0x44]) + f32(2.8) + f32(hdop) + f32(1.9) + f32(1.1) +
                           bytes(p for p, *_ in sats[:4]))
        for prn, level, el, az in sats:
            if k >= 2 or prn != 21:
                out += tsip_packet(0x5A, bytes([prn]) + f32(0.0) + f32(level + k * 0.25) + f32(0.0) + f32(0.0) +
                                   struct.pack('>d', tof))
            # The first tracking report of PRN 21 comes before its measurement: it is not in the table yet.
            out += tsip_packet(0x5C, bytes([prn, 0, 1, 1]) + f32(level) + f32(tof) + f32(el) + f32(az) +
                               bytes([0, 0, 0, 0]))
        if k != 3:  # one second without a position report
            la = (lat - k * 0.00001) / 180.0 * PI
            lo = (lon + k * 0.00002) / 180.0 * PI
            out += tsip_packet(0x4A, f32(la) + f32(lo) + f32(alt + 0.25 * k) + f32(0.0) + f32(tof))
        out += tsip_packet(0x56, f32(0.1) + f32(0.2) + f32(0.0) + f32(0.0) + f32(tof))  # velocity: not decoded
    # The port opened inside a packet; the capture ends inside one.
    tail = tsip_packet(0x4A, f32(0.1) + f32(0.2) + f32(0.0) + f32(0.0) + f32(0.0))
    data = b'\x44\x10\x10\x03\x99\x10\x03' + bytes(out) + tail[:9]
    return header([
        'A TSIP receiver at 1 Hz: 0x41, 0x46, 0x6D, 0x5A and 0x5C for five satellites, 0x4A, 0x56, binary.',
        'Made by tools/make_gps_captures.py for this suite from the TSIP packet layouts; no receiver was',
        'recorded. Southern and western hemispheres; an HDOP and a PRN that need a stuffed DLE; a tracking',
        'report before the first measurement of its satellite; one second without 0x4A; the port opens',
        'inside a packet (its tail holds a DLE DLE ETX that is data) and the capture ends inside one.',
    ], 9600).encode('ascii') + data


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        'gps_only.nmea': gps_only().encode('ascii'),
        'multi_gnss.nmea': multi_gnss().encode('ascii'),
        'lf_only.nmea': lf_only(),
        'tsip.tsip': tsip(),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)
        print('%s: %d bytes' % (name, len(data)), file=sys.stderr)


if __name__ == '__main__':
    main()
