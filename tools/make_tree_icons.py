#!/usr/bin/env python3
"""Draws the ten 16 x 16 pictures of the channel navigator's items and writes them as XPM tables
(src/resources/tree_icons.inc), in image-list order: closed folder, open folder, sheet, crossed-out sheet,
"Op", "Ca", "HF", "?", antenna, crossed-out antenna. Run it again after changing a picture."""
import sys

from pixel_art import Canvas

N = 16
PALETTE = {' ': 'None', 'k': '#000000', 'y': '#F0C020', 'o': '#B08010', 'w': '#FFFFFF', 'R': '#D02020',
           'B': '#2050C0', 'G': '#20A020'}
# 3 x 5 letters for the module pictures.
FONT = {
    'O': ['###', '#.#', '#.#', '#.#', '###'], 'p': ['...', '###', '#.#', '###', '#..'],
    'C': ['###', '#..', '#..', '#..', '###'], 'a': ['...', '###', '..#', '#.#', '###'],
    'H': ['#.#', '#.#', '###', '#.#', '#.#'], 'F': ['###', '#..', '##.', '#..', '#..'],
    '?': ['###', '..#', '.##', '...', '.#.'],
}


class Pic(Canvas):
    def __init__(self):
        super().__init__(N)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def text(self, x, y, s, c):
        for ch in s:
            for row, bits in enumerate(FONT[ch]):
                for col, b in enumerate(bits):
                    if b == '#':
                        self.set(x + col, y + row, c)
            x += 4


def folder(open_):
    p = Pic()
    p.rect(1, 3, 6, 5, 'y', 'k')
    p.rect(1, 5, 14, 13, 'y', 'k')
    if open_:
        p.rect(3, 8, 15, 13, 'o', 'k')
    return p


def sheet(crossed):
    p = Pic()
    p.rect(3, 1, 12, 14, 'w', 'k')
    for y in (4, 6, 8, 10):
        p.line(5, y, 10, y, 'k')
    if crossed:
        p.line(1, 1, 14, 14, 'R')
        p.line(14, 1, 1, 14, 'R')
    return p


def module(label):
    p = Pic()
    p.rect(0, 2, 15, 13, 'w', 'B')
    p.text(2 if len(label) == 2 else 6, 5, label, 'k')
    return p


def antenna(crossed):
    p = Pic()
    p.line(7, 2, 7, 13, 'k')
    p.line(3, 2, 7, 7, 'k')
    p.line(11, 2, 7, 7, 'k')
    p.rect(4, 13, 10, 14, 'G', 'k')
    if crossed:
        p.line(1, 1, 14, 14, 'R')
        p.line(14, 1, 1, 14, 'R')
    return p


PICTURES = [
    ('kTreeClosedFolder', folder(False)), ('kTreeOpenFolder', folder(True)), ('kTreeSheet', sheet(False)),
    ('kTreeCrossedSheet', sheet(True)), ('kTreeOpto', module('Op')), ('kTreeCoax', module('Ca')),
    ('kTreeHf', module('HF')), ('kTreeUnknown', module('?')), ('kTreeAntenna', antenna(False)),
    ('kTreeCrossedAntenna', antenna(True)),
]


def xpm(name, pic):
    out = [f'static const char* const {name}[] = {{'] + [f'    {line},' for line in pic.xpm_strings(PALETTE)]
    out.append('};')
    return '\n'.join(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else 'src/resources/tree_icons.inc'
    body = '\n\n'.join(xpm(n, p) for n, p in PICTURES)
    with open(path, 'w') as f:
        f.write('// Written by tools/make_tree_icons.py: the channel navigator\'s item pictures as XPM tables.\n')
        f.write(body + '\n\nstatic const char* const* const kTreeIcons[] = {\n')
        f.write(''.join(f'    {n},\n' for n, _ in PICTURES) + '};\n')


if __name__ == '__main__':
    main()
