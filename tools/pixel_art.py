"""The pixel canvas the picture scripts draw on (one palette letter a pixel), and its XPM lines."""


class Canvas:
    def __init__(self, w, h=None, fill=' '):
        self.w, self.h = w, (w if h is None else h)
        self.p = [[fill] * self.w for _ in range(self.h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, fill, edge=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                self.set(x, y, edge if (edge and border) else fill)

    def xpm_strings(self, palette):
        """The XPM's quoted strings, in order: the size line, one line a colour used, one line a row."""
        used = sorted({c for row in self.p for c in row})
        lines = ['"%d %d %d 1"' % (self.w, self.h, len(used))]
        lines += ['"%s c %s"' % (c, palette[c]) for c in used]
        lines += ['"%s"' % ''.join(row) for row in self.p]
        return lines
