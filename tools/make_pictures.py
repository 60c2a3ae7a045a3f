#!/usr/bin/env python3
"""Draws the two large pictures of the main window, the MDI background (432 x 440) and the start-up splash
(340 x 292), from simple shapes, and writes them as XPM tables (src/resources/pictures.inc). Run it again
after changing a picture."""
import math
import sys

from pixel_art import Canvas

PALETTE = {
    'k': '#000000', 'w': '#FFFFFF', 's': '#9CC4E4', 'S': '#D8E8F4', 'g': '#5A8C3C',
    '1': '#C8A870', '2': '#A8844C', '3': '#846234', '4': '#5E4426', '5': '#3C2C1A',
    'd': '#202830', 'l': '#E8E0C8', 'r': '#C02020', 'y': '#F0C020', 'b': '#2050C0', 'n': '#F4F4F4',
}

# Capital letters 5 wide and 7 high, for the splash's title.
FONT = {
    'D': ["1110 ", "1  1 ", "1   1", "1   1", "1   1", "1  1 ", "1110 "],
    'R': ["1111 ", "1   1", "1   1", "1111 ", "1 1  ", "1  1 ", "1   1"],
    'O': [" 111 ", "1   1", "1   1", "1   1", "1   1", "1   1", " 111 "],
    'V': ["1   1", "1   1", "1   1", "1   1", "1   1", " 1 1 ", "  1  "],
    'A': [" 111 ", "1   1", "1   1", "11111", "1   1", "1   1", "1   1"],
    'N': ["1   1", "11  1", "1 1 1", "1  11", "1   1", "1   1", "1   1"],
    'I': ["11111", "  1  ", "  1  ", "  1  ", "  1  ", "  1  ", "11111"],
    'K': ["1   1", "1  1 ", "1 1  ", "11   ", "1 1  ", "1  1 ", "1   1"],
    'G': [" 111 ", "1   1", "1    ", "1 111", "1   1", "1   1", " 111 "],
    'P': ["1111 ", "1   1", "1   1", "1111 ", "1    ", "1    ", "1    "],
    ' ': ["     "] * 7,
}


class Pic(Canvas):
    def text(self, x0, y0, s, scale, c):
        for i, ch in enumerate(s):
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == '1':
                        self.rect(x0 + (i * 6 + col) * scale, y0 + row * scale,
                                  x0 + (i * 6 + col + 1) * scale - 1, y0 + (row + 1) * scale - 1, c)

    def xpm(self, name):
        return 'const char* const %s[] = {\n%s\n};\n' % (name, ',\n'.join(self.xpm_strings(PALETTE)))


def ground(p, x0, y0, x1, y1, apex):
    """A radargram of layered ground from (x0, y0) to (x1, y1): wavy layers and the hyperbola of a buried
    pipe under apex, as the radar draws it."""
    layers = '12345'
    depth = y1 - y0
    for x in range(x0, x1 + 1):
        for y in range(y0, y1 + 1):
            t = (y - y0) / depth
            t += 0.03 * math.sin((x - x0) / 23.0) + 0.02 * math.sin((x - x0) / 7.0 + t * 9)
            p.set(x, y, layers[min(4, max(0, int(t * 5)))])
    ax, ay = apex
    for band, c in ((0, 'd'), (7, 'l'), (14, 'd')):
        for x in range(x0, x1 + 1):
            y = ay + band + math.sqrt(((x - ax) * 1.6) ** 2 + 30 ** 2) - 30
            for dy in range(3):
                if y0 <= int(y) + dy <= y1:
                    p.set(x, int(y) + dy, c)


def sled(p, x, y):
    """The antenna on its sled at the surface, with its cable."""
    p.rect(x - 22, y - 16, x + 22, y - 1, 'y')
    p.rect(x - 22, y - 16, x + 22, y - 15, 'k')
    p.rect(x - 22, y - 2, x + 22, y - 1, 'k')
    p.rect(x - 22, y - 16, x - 21, y - 1, 'k')
    p.rect(x + 21, y - 16, x + 22, y - 1, 'k')
    p.rect(x - 6, y - 11, x + 6, y - 6, 'b')
    for i in range(40):
        p.set(x + 22 + i, y - 10 - int(i * 0.6), 'k')


def background():
    p = Pic(432, 440, 's')
    for i, y in enumerate(range(0, 150, 30)):
        p.rect(0, y, 431, y + 30 - 3 * i, 'S')
    p.rect(0, 150, 431, 157, 'g')
    ground(p, 0, 158, 431, 439, (216, 230))
    sled(p, 216, 150)
    return p


def splash():
    p = Pic(340, 292, 'n')
    p.rect(0, 0, 339, 291, 'k')
    p.rect(3, 3, 336, 288, 'n')
    p.text(29, 28, 'DROVANIK', 6, 'b')
    p.text(144, 90, 'GPR', 3, 'k')
    p.rect(3, 140, 336, 145, 'g')
    ground(p, 3, 146, 336, 288, (170, 190))
    sled(p, 170, 140)
    p.rect(0, 0, 339, 2, 'k')
    p.rect(0, 289, 339, 291, 'k')
    p.rect(0, 0, 2, 291, 'k')
    p.rect(337, 0, 339, 291, 'k')
    return p


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'src/resources/pictures.inc'
    with open(out, 'w', newline='\n') as f:
        f.write('// Written by tools/make_pictures.py; do not edit by hand.\n')
        f.write(background().xpm('kBackgroundXpm'))
        f.write(splash().xpm('kSplashXpm'))


if __name__ == '__main__':
    main()
