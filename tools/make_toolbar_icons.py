#!/usr/bin/env python3
"""Draws the thirteen 20 x 20 toolbar pictures from simple shapes and writes them as XPM tables
(src/resources/toolbar_icons.inc). Run it again after changing a picture."""
import math
import sys

from pixel_art import Canvas

N = 20
PALETTE = {
    ' ': 'None', 'k': '#000000', 'g': '#808080', 'l': '#C0C0C0', 'w': '#FFFFFF', 'y': '#F0C020',
    'o': '#B08010', 'G': '#20A020', 'R': '#D02020', 'B': '#2050C0', 'b': '#80A8E0', 'c': '#20A0A0',
}


class Pic(Canvas):
    def __init__(self):
        super().__init__(N)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def poly(self, pts, fill, edge=None):
        for y in range(N):
            for x in range(N):
                if inside(pts, x + 0.5, y + 0.5):
                    self.set(x, y, fill)
        if edge:
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                self.line(round(ax), round(ay), round(bx), round(by), edge)

    def disc(self, cx, cy, r, fill, edge=None):
        for y in range(N):
            for x in range(N):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r:
                    self.set(x, y, edge if (edge and d > r - 1.2) else fill)

    def wave(self, x0, x1, cy, amp, periods, c):
        prev = None
        for x in range(x0, x1 + 1):
            y = round(cy - amp * math.sin(2 * math.pi * periods * (x - x0) / (x1 - x0)))
            if prev is not None:
                self.line(x - 1, prev, x, y, c)
            prev = y


def inside(pts, x, y):
    res = False
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[i - 1]
        if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
            res = not res
    return res


def open_():
    p = Pic()
    p.poly([(1, 5), (7, 5), (9, 7), (17, 7), (17, 17), (1, 17)], 'o', 'k')
    p.poly([(4, 10), (19, 10), (17, 17), (1, 17)], 'y', 'k')
    return p


def print_():
    p = Pic()
    p.rect(5, 1, 14, 7, 'w', 'k')
    p.rect(1, 7, 18, 14, 'l', 'k')
    p.rect(4, 12, 15, 18, 'w', 'k')
    p.line(6, 14, 13, 14, 'g')
    p.line(6, 16, 13, 16, 'g')
    p.set(16, 9, 'G')
    return p


def start():
    p = Pic()
    p.poly([(5, 2), (17, 10), (5, 18)], 'G', 'k')
    return p


def stop():
    p = Pic()
    p.rect(4, 4, 15, 15, 'R', 'k')
    return p


def start_new():
    p = Pic()
    p.poly([(2, 5), (13, 12), (2, 19)], 'G', 'k')
    p.rect(14, 1, 16, 9, 'y')
    p.rect(11, 4, 19, 6, 'y')
    return p


def connect():
    p = Pic()
    p.rect(1, 6, 6, 13, 'l', 'k')
    p.rect(13, 6, 18, 13, 'l', 'k')
    p.line(7, 9, 12, 9, 'B')
    p.line(7, 10, 12, 10, 'B')
    p.rect(3, 8, 4, 11, 'G')
    p.rect(15, 8, 16, 11, 'G')
    return p


def about():
    p = Pic()
    p.disc(10, 10, 9, 'b', 'B')
    p.rect(9, 4, 10, 5, 'w')
    p.rect(9, 8, 10, 15, 'w')
    p.line(8, 8, 8, 8, 'w')
    p.line(8, 15, 11, 15, 'w')
    return p


def navigator():
    p = Pic()
    p.rect(1, 1, 6, 5, 'y', 'k')
    p.line(3, 6, 3, 16, 'k')
    for y in (10, 16):
        p.line(4, y, 8, y, 'k')
        p.rect(9, y - 2, 15, y + 2, 'b', 'B')
    return p


def contrast():
    p = Pic()
    p.disc(10, 10, 8.5, 'w', 'k')
    for y in range(N):
        for x in range(10, N):
            if math.hypot(x + 0.5 - 10, y + 0.5 - 10) <= 8.5:
                p.set(x, y, 'k')
    return p


def trace_window():
    p = Pic()
    p.rect(1, 1, 18, 18, 'w', 'k')
    prev = None
    for y in range(2, 18):
        x = round(10 + 6 * math.sin(2 * math.pi * (y - 2) / 8) * math.exp(-(y - 2) / 10))
        if prev:
            p.line(prev[0], prev[1], x, y, 'R')
        prev = (x, y)
    return p


def sensor():
    p = Pic()
    p.rect(1, 2, 18, 17, 'l', 'k')
    p.wave(2, 17, 8, 4, 2, 'B')
    for i, h in enumerate((3, 5, 2, 4)):
        p.rect(3 + 4 * i, 16 - h, 4 + 4 * i, 16, 'c')
    return p


def filters_off():
    p = Pic()
    p.poly([(1, 2), (18, 2), (11, 10), (11, 17), (8, 17), (8, 10)], 'c', 'k')
    p.line(2, 18, 18, 1, 'R')
    p.line(1, 18, 17, 1, 'R')
    return p


def gps():
    p = Pic()
    p.disc(10, 10, 9, 'b', 'B')
    p.line(1, 10, 18, 10, 'B')
    p.line(10, 1, 10, 18, 'B')
    for y in range(N):
        for x in range(N):
            d = math.hypot((x + 0.5 - 10) / 4.5, (y + 0.5 - 10) / 9)
            if 0.9 < d <= 1.05:
                p.set(x, y, 'B')
    p.rect(13, 13, 18, 18, 'G', 'k')
    return p


ICONS = [
    ('kIconOpen', open_), ('kIconPrint', print_), ('kIconStart', start), ('kIconStop', stop),
    ('kIconStartNew', start_new), ('kIconConnect', connect), ('kIconAbout', about),
    ('kIconNavigator', navigator), ('kIconContrast', contrast), ('kIconTraceWindow', trace_window),
    ('kIconSensor', sensor), ('kIconFiltersOff', filters_off), ('kIconGps', gps),
]


def main():
    out = ['// Written by tools/make_toolbar_icons.py: 20 x 20 toolbar pictures as XPM tables.', '']
    for name, fn in ICONS:
        out.append('static const char* const %s[] = {' % name)
        out += ['    %s,' % line for line in fn().xpm_strings(PALETTE)]
        out.append('};')
        out.append('')
    text = '\n'.join(out)
    if len(sys.argv) > 1:
        with open(sys.argv[1], 'w') as f:
            f.write(text)
    else:
        print(text)


if __name__ == '__main__':
    main()
