"""An independent model of the text layout, for the text tests.

Shaping comes from HarfBuzz's own command-line tool (hb-shape, FreeType font functions, so that
advances are FreeType's at the size), glyph bounds from FreeType through Python's freetype module (the
outline's control box, floored and ceiled to whole pixels), and on top of them the layout's rules as
the engine states them: clusters paired with code points, words at the break characters, lines at the
wrap width, localization scaling, alignment and normalisation to the text box.
"""

import json
import math
import subprocess

import freetype

NEWLINE = 10
SPACE = 32
FLT_MAX = 3.4028234663852886e38


def hb_shape(font, size26, codepoints):
    """hb-shape's glyphs for code points without newlines: dicts with cl, dx, dy, ax, ay (26.6)."""
    if not codepoints:
        return []
    unicodes = ','.join('U+%04X' % c for c in codepoints)
    out = subprocess.run(['hb-shape', '--font-funcs=ft', '--font-size=%d' % size26, '--output-format=json',
                          '--unicodes=' + unicodes, font], check=True, capture_output=True, text=True).stdout
    glyphs = json.loads(out.strip().splitlines()[0])
    return glyphs


_nominal = {}


def nominal_advance(font, size26, codepoint):
    key = (font, size26, codepoint)
    if key not in _nominal:
        glyphs = hb_shape(font, size26, [codepoint])
        _nominal[key] = glyphs[0]['ax'] if len(glyphs) == 1 else 0
    return _nominal[key]


def pair_clusters(font, size26, codepoints, glyphs):
    """One (x_offset, y_offset, x_advance, y_advance) per code point: a cluster of as many glyphs as
    code points pairs them in order; any other shares the cluster's advance by the code points'
    nominal advances, the first code point taking the first glyph's offsets."""
    n = len(codepoints)
    out = [[0.0, 0.0, 0.0, 0.0] for _ in range(n)]
    clusters = sorted(set(g['cl'] for g in glyphs))
    for index, cluster in enumerate(clusters):
        members = [g for g in glyphs if g['cl'] == cluster]
        end = clusters[index + 1] if index + 1 < len(clusters) else n
        codes = list(range(cluster, end))
        if len(codes) == len(members):
            for c, g in zip(codes, members):
                out[c] = [g['dx'], g['dy'], g['ax'], g['ay']]
            continue
        total_x = sum(g['ax'] for g in members)
        total_y = sum(g['ay'] for g in members)
        weights = [nominal_advance(font, size26, codepoints[c]) for c in codes]
        total_w = sum(weights)
        for c, w in zip(codes, weights):
            share = w / total_w if total_w > 0 else 1.0 / len(codes)
            out[c] = [0.0, 0.0, total_x * share, total_y * share]
        out[codes[0]][0] = members[0]['dx']
        out[codes[0]][1] = members[0]['dy']
    return out


def shape(font, pixel_size, codepoints):
    """Per-code-point positions of a whole text; hb-shape shapes each line on its own, and nothing
    kerns across a newline."""
    size26 = int(pixel_size * 64)
    out = [[0.0, 0.0, 0.0, 0.0] for _ in codepoints]
    start = 0
    for i in range(len(codepoints) + 1):
        if i == len(codepoints) or codepoints[i] == NEWLINE:
            segment = codepoints[start:i]
            for k, p in enumerate(pair_clusters(font, size26, segment, hb_shape(font, size26, segment))):
                out[start + k] = p
            start = i + 1
    return out


def bounds(font, pixel_size, hinting, codepoints):
    """The glyph engine's integer bounds of each code point: the outline's control box in whole pixels."""
    face = freetype.Face(font)
    size26 = int(pixel_size * 64)
    face.set_char_size(size26, size26, 72, 72)
    flags = freetype.FT_LOAD_DEFAULT if hinting else freetype.FT_LOAD_NO_HINTING
    result = {}
    for c in codepoints:
        face.load_char(c, flags)
        box = face.glyph.outline.get_cbox()
        if face.glyph.outline.n_points == 0:
            result[c] = (0, 0, 0, 0)
        else:
            result[c] = (math.floor(box.xMin / 64), math.floor(box.yMin / 64), math.ceil(box.xMax / 64),
                         math.ceil(box.yMax / 64))
    return result


class Layout:
    """One text laid out as an own-texture text (shaping scale 1, texture scale `scale`), or with
    `atlas_pixel` as a text of a prepacked style whose atlas was drawn at that pixel size, with
    `outline_room` pixels of outline around every glyph (shaping scale height / atlas_pixel), holding
    only the glyphs of `characters` (the others move the pen and are not placed)."""

    def __init__(self, font, codepoints, breaks, options, scale=1.0, style_size=16, hinting=True,
                 atlas_pixel=None, outline_room=0, characters=None):
        self.font = font
        self.o = dict(align=0, height=0.0, char_spacing=0.0, line_spacing=1.0, tab_spacing=4, wrapping=0,
                      max_width=0.0, max_lines=0, ok_to_split_line=False, localization_scaling_limit=0.5,
                      locale_scale_to_top=False, locale_scale_to_bottom=False, matched_scale=0.0)
        self.o.update(options)
        self.breaks = sorted(breaks)
        self.ts = scale
        base = self.o['height'] if self.o['height'] > 0 else max(1.0, float(style_size))
        if atlas_pixel:
            self.ts = 1.0
            self.s = base / atlas_pixel
            self.shaping_pixel = atlas_pixel
        else:
            self.s = 1.0
            self.shaping_pixel = base * self.ts
        self.room = 2 * outline_room
        self.pixel = base * self.ts
        self.loc = 1.0
        self.messages = []
        cps = []
        for c in codepoints:
            if c == 9 and self.o['tab_spacing'] >= 1:
                cps.extend([SPACE] * self.o['tab_spacing'])
            else:
                cps.append(c)
        self.cps = cps
        self.table = bounds(font, self.shaping_pixel, hinting,
                            sorted(set(c for c in cps if characters is None or c in characters)))

    def shape_text(self):
        positions = shape(self.font, self.shaping_pixel, self.cps)
        s = self.s
        spacing = self.o['char_spacing'] * self.ts
        paragraphs = [[]]
        word = []

        def close():
            nonlocal word
            if word:
                paragraphs[-1].append(word)
                word = []

        for c, p in zip(self.cps, positions):
            g = (c, s * p[0] / 64.0, s * p[1] / 64.0, s * p[2] / 64.0 + spacing, s * p[3] / 64.0)
            if c == NEWLINE:
                close()
                paragraphs.append([])
                continue
            if not self.breaks:
                close()
                word.append(g)
            elif c not in self.breaks:
                word.append(g)
            else:
                close()
                word.append(g)
                close()
        close()
        self.paragraphs = paragraphs

    def layout_lines(self, use_max_width):
        o = self.o
        self.lines = []  # each: {'width': w, 'glyphs': [[c, left, bottom, right, top], ...]}
        advance = -(self.pixel * o['line_spacing'])
        wrap = o['wrapping'] != 0 or use_max_width
        limit = (o['max_width'] if use_max_width else float(o['wrapping'])) * self.ts / self.loc

        def new_line():
            self.lines.append({'width': 0.0, 'glyphs': [], 'words': 0})
            return [0.0, len(self.lines) * advance]

        for paragraph in self.paragraphs:
            if not paragraph:
                new_line()
                continue
            pen = None
            for word in paragraph:
                width = sum(g[3] for g in word)
                if pen is None:
                    pen = new_line()
                elif wrap and self.lines[-1]['words'] > 0 and self.lines[-1]['width'] + width > limit:
                    if word[0][0] == SPACE:
                        continue
                    pen = new_line()
                for (c, ox, oy, ax, ay) in word:
                    if c in self.table:
                        x1, y1, x2, y2 = self.table[c]
                        s = self.s
                        left = pen[0] + ox + s * x1
                        bottom = pen[1] + oy + s * y1
                        self.lines[-1]['glyphs'].append(
                            [c, left, bottom, left + s * (x2 - x1 + self.room), bottom + s * (y2 - y1 + self.room)])
                    pen[0] += ax
                    pen[1] += ay
                self.lines[-1]['width'] += width
                self.lines[-1]['words'] += 1
        if o['max_lines'] == 0:
            return True
        if o['max_lines'] < len(self.paragraphs):
            self.messages.append('Warning: New lines in text is greater than option max lines.')
            return True
        return len(self.lines) <= o['max_lines']

    def glyphs(self):
        return [g for line in self.lines for g in line['glyphs']]

    def measure(self):
        glyphs = self.glyphs()
        if not glyphs:
            self.size = [0.0, 0.0]
            return
        left = min(g[1] for g in glyphs)
        right = max(g[3] for g in glyphs)
        self.size = [max(0.0, right - left), self.pixel * len(self.lines)]
        self.offset = -left

    def fit_max_width(self):
        o = self.o
        if o['wrapping'] != 0 and o['max_lines'] != 0:
            return
        limit = o['localization_scaling_limit']
        if self.size[0] == 0 or o['max_width'] == 0 or not self.ts > 0:
            self.loc = 1.0
        else:
            r = o['max_width'] * self.ts / self.size[0]
            if r > 1:
                self.loc = 1.0
                return
            if r < limit and o['ok_to_split_line']:
                self.shape_text()
                self.loc = limit
                self.layout_lines(True)
                self.measure()
                r = o['max_width'] / self.size[0]
            self.loc = r
            if self.loc < limit:
                self.messages.append('Warning: Enforcing option max width brings localization scaling below limit; stopping.')
                self.loc = limit
        if o['matched_scale'] > 0 and self.loc > o['matched_scale']:
            self.messages.append('Overriding localization scale with matched scale')
            self.loc = o['matched_scale']

    def layout_text(self):
        o = self.o
        self.shape_text()
        if o['wrapping'] != 0:
            self.loc = 1.0
        ok = self.layout_lines(False)
        if o['wrapping'] != 0 and o['max_lines'] != 0 and not ok:
            while True:
                self.loc *= 0.85
                if self.loc < o['localization_scaling_limit']:
                    self.messages.append('Warning: Enforcing option max lines brings localization scaling below limit; stopping.')
                    self.loc = o['localization_scaling_limit']
                    break
                if self.layout_lines(False):
                    break
            self.shape_text()
            self.layout_lines(False)
        self.measure()
        self.fit_max_width()

    def align(self):
        width = self.size[0]
        for line in self.lines:
            shift = 0.0
            if self.o['align'] == 2:
                shift = 0.0 if width < line['width'] else (width - line['width']) * 0.5
            elif self.o['align'] == 1:
                shift = max(0.0, width - line['width'])
            for g in line['glyphs']:
                g[1] += shift
                g[3] += shift

    def normalize(self):
        w, h = self.size
        if w == 0 or h == 0:
            return
        for g in self.glyphs():
            g[1] = (g[1] + self.offset - w / 2) / w
            g[3] = (g[3] + self.offset - w / 2) / w
            g[2] = (g[2] + h / 2) / h
            g[4] = (g[4] + h / 2) / h
        if self.loc < 1 and self.o['wrapping'] == 0 and (self.o['locale_scale_to_top'] or
                                                          self.o['locale_scale_to_bottom']):
            sign = -1.0 if self.o['locale_scale_to_top'] else 1.0
            for line in self.lines:
                if not line['glyphs']:
                    continue
                b = line['glyphs'][0][2]
                d = sign * b * (1 - self.loc) / self.loc
                for g in line['glyphs']:
                    g[2] += d
                    g[4] += d
        self.size = [self.size[0] / self.ts * self.loc, self.size[1] / self.ts * self.loc]

    def build(self):
        self.layout_text()
        self.align()
        self.normalize()
        return self


def shelf_pack(items, width, height):
    """items: list of (key, w, h) in key order. Returns {key: (x0, y0, x1, y1)} or None."""
    order = sorted(items, key=lambda item: -item[2])
    x, y = 0, 0
    bottom = order[0][2] if order else 0
    placed = {}
    if not order:
        return None
    for key, w, h in order:
        if width - x < w:
            y, x = bottom, 0
            bottom += h
        if width - x < w or height - y < h:
            return None
        placed[key] = (x, y, x + w, y + h)
        x += w
    return placed


def grown(size):
    w, h = size
    if w > h:
        return (w, w)
    p = 1
    while p <= w:
        p <<= 1
    return (p, h)


def glyph_bitmap(font, pixel_size, hinting, codepoint, outline, shift=(0.0, 0.0)):
    """FreeType's coverage of a glyph, filled or widened by an outline `outline` pixels wide, half of
    it on each side of the contour (its outside border stroked with round joins at half the width),
    as (array with the top row first, left, top)."""
    import ctypes
    import numpy as np
    face = freetype.Face(font)
    size26 = int(pixel_size * 64)
    face.set_char_size(size26, size26, 72, 72)
    flags = (freetype.FT_LOAD_DEFAULT if hinting else freetype.FT_LOAD_NO_HINTING) | freetype.FT_LOAD_NO_BITMAP
    face.load_char(codepoint, flags)
    if shift != (0.0, 0.0):
        freetype.FT_Outline_Translate(ctypes.byref(face.glyph.outline._FT_Outline), int(round(shift[0] * 64)),
                                      int(round(shift[1] * 64)))
    glyph = face.glyph.get_glyph()
    if outline > 0:
        stroker = freetype.Stroker()
        stroker.set(int(round(outline * 32)), freetype.FT_STROKER_LINECAP_ROUND, freetype.FT_STROKER_LINEJOIN_ROUND,
                    0)
        freetype.FT_Glyph_StrokeBorder(ctypes.byref(glyph._FT_Glyph), stroker._FT_Stroker, False, True)
    bitmap_glyph = glyph.to_bitmap(freetype.FT_RENDER_MODE_NORMAL, freetype.Vector(0, 0), True)
    bm = bitmap_glyph.bitmap
    array = np.array(bm.buffer, dtype=np.int32).reshape(bm.rows, bm.width) if bm.rows else np.zeros((0, 0), np.int32)
    return array, bitmap_glyph.left, bitmap_glyph.top


def place(image, font, pixel_size, hinting, codepoint, outline, origin_x, origin_y):
    """Stamps a glyph with its origin at a point that need not be a whole pixel."""
    ix, iy = math.floor(origin_x), math.floor(origin_y)
    bitmap, left, top = glyph_bitmap(font, pixel_size, hinting, codepoint, outline, (origin_x - ix, origin_y - iy))
    stamp(image, bitmap, left, top, ix, iy)


def stamp(image, bitmap, left, top, origin_x, origin_y):
    """Puts a bitmap (top row first) into an image whose row 0 is the lowest y, the glyph's origin at
    (origin_x, origin_y), keeping the larger coverage where it overlaps."""
    rows, cols = bitmap.shape
    for i in range(rows):
        y = origin_y + top - 1 - i
        if 0 <= y < image.shape[0]:
            for j in range(cols):
                x = origin_x + left + j
                if 0 <= x < image.shape[1]:
                    image[y, x] = max(image[y, x], bitmap[i, j])


def style_atlas(font, pixel_size, hinting, codepoints, outline_px, gutter, maximum=1024):
    """A prepacked style's atlas: its size, its records {c: (x0, y0, x1, y1)} and its fill and outline
    images (row 0 the lowest y), from FreeType's bitmaps."""
    import numpy as np
    r = math.ceil(outline_px)
    extra = 2 * r + 2 * gutter
    b = bounds(font, pixel_size, hinting, codepoints)
    items = [(c, b[c][2] - b[c][0] + extra, b[c][3] - b[c][1] + extra) for c in sorted(codepoints)]
    area = sum(w * h for _, w, h in items)
    size = (32, 32)
    while size[0] * size[1] < area and size != (maximum, maximum):
        size = grown(size)
    while True:
        placed = shelf_pack(items, *size)
        if placed is not None:
            break
        if size == (maximum, maximum):
            return None
        size = grown(size)
    fill = np.zeros((size[1], size[0]), np.int32)
    widened = np.zeros((size[1], size[0]), np.int32)
    for c, (x0, y0, x1, y1) in placed.items():
        ox = x0 + gutter + r - b[c][0]
        oy = y0 + gutter + r - b[c][1]
        for image, width in ((fill, 0), (widened, outline_px)):
            if image is widened and outline_px <= 0:
                continue
            bitmap, left, top = glyph_bitmap(font, pixel_size, hinting, c, width)
            stamp(image, bitmap, left, top, ox, oy)
    return size, placed, fill, widened
