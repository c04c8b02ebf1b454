"""The system-font text rasteriser's geometry, computed with FreeType's own metrics and renderer
(python3-freetype), for the tests to compare the engine's images with.

Sizes follow the rules in 32-bit floats, as the engine's text formats hold them; glyph positions are
doubles. Images are lists of rows in memory order: row 0 is the image's first row, the bottom of the
text as displayed, and row coordinates grow upwards as displayed (the drawing space's y downwards).
"""

import math

import freetype
import numpy as np

f32 = np.float32
LIMIT = f32(1024)
MINIMUM = f32(5)


class Format:
    def __init__(self, size, spacing=0.0, constraint=0.0, shadow=None, outline=None):
        self.size = f32(size)
        self.spacing = f32(spacing)
        self.constraint = f32(constraint)
        self.shadow = None if shadow is None else tuple(f32(v) for v in shadow)  # (x, y, blur)
        self.outline = None if outline is None else f32(outline)

    def scaled(self, factor):
        factor = f32(factor)
        copy = Format(0)
        copy.size = self.size * factor
        copy.spacing = self.spacing * factor
        copy.constraint = self.constraint * factor if self.constraint > 0 else self.constraint
        copy.shadow = None if self.shadow is None else tuple(v * factor for v in self.shadow)
        copy.outline = None if self.outline is None else self.outline * factor
        return copy


class Font:
    def __init__(self, path):
        self.face = freetype.Face(path)
        self.upem = self.face.units_per_EM
        self.ascent = self.face.ascender
        self.descent = self.face.descender

    def glyphs(self, text):
        """One glyph per UTF-16 code unit: a character beyond the BMP is two surrogate units, each
        mapped on its own."""
        units = []
        for c in text:
            v = ord(c)
            if v < 0x10000:
                units.append(v)
            else:
                v -= 0x10000
                units += [0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)]
        return [self.face.get_char_index(u) for u in units]

    def advance(self, glyph):
        return self.face.get_advance(glyph, freetype.FT_LOAD_NO_SCALE)


def run_size(font, total, count, size):
    k = f32(size) / f32(font.upem)
    width = f32(total) * k
    height = f32(np.ceil(f32(font.ascent) * k)) - f32(np.floor(f32(font.descent) * k))
    return width, height, k


def measure(font, total, count, fmt, size):
    width, height, _ = run_size(font, total, count, size)
    if count > 0:
        width = width + f32(count - 1) * fmt.spacing
    return width, height


def fit(font, glyphs, fmt):
    """The fitted text size and the run's size."""
    total = sum(font.advance(g) for g in glyphs)
    count = len(glyphs)
    width, height = measure(font, total, count, fmt, fmt.size)
    constraint = fmt.constraint
    if not constraint > 0 or not width > constraint:
        return fmt.size, width, height
    trial = fmt.size
    n = 4
    while n >= 0 and width > constraint and trial > MINIMUM:
        trial = max(MINIMUM, f32(trial * (f32(0.7) + f32(0.05) * f32(n))))
        width, height = measure(font, total, count, fmt, trial)
        n -= 1
    if width > constraint or trial <= MINIMUM:
        trial = MINIMUM
    else:
        for j in range(5):
            if not trial > MINIMUM:
                break
            before = trial
            trial = max(MINIMUM, f32(trial * (f32(1.01) + f32(0.01) * f32(j))))
            if measure(font, total, count, fmt, trial)[0] > constraint:
                trial = before
                break
    width, height = measure(font, total, count, fmt, trial)
    return trial, width, height


def side(length):
    if not length > 0:
        return 0
    return min(int(math.ceil(length)), 1024)


def layout(font, text, fmt, scale):
    """Everything the drawing needs: glyphs, the working format, its fitted size, the image size, the
    start of the run and its baseline (in the drawing space, y upwards from the bottom)."""
    glyphs = font.glyphs(text)
    work = fmt.scaled(scale)
    size, width, height = fit(font, glyphs, work)
    if (np.ceil(width) > LIMIT or np.ceil(height) > LIMIT) and width > 0 and height > 0:
        work = fmt.scaled(f32(scale) * min(LIMIT / width, LIMIT / height))
        size, width, height = fit(font, glyphs, work)
    if work.shadow is not None:
        sx, sy, blur = work.shadow
        width = width + max(abs(sx), f32(2) * blur)
        height = height + max(abs(sy), f32(2) * blur)
    w, h = side(width), side(height)
    x = f32(0)
    baseline = f32(h) / f32(2) + size / f32(4) + f32(1)
    if work.shadow is not None:
        sx, sy, blur = work.shadow
        x = blur - sx / f32(2)
        baseline = baseline - sy / f32(2)
    return {'glyphs': glyphs, 'format': work, 'size': size, 'width': width, 'height': height,
            'w': w, 'h': h, 'x': x, 'baseline': baseline}


def pen_positions(font, lay):
    """Each glyph's origin in the image's coordinates (x right, row coordinate up as displayed)."""
    k = float(lay['size']) / font.upem
    spacing = float(lay['format'].spacing) if lay['format'].spacing > 0 else 0.0
    x = float(lay['x'])
    row = lay['h'] - float(lay['baseline'])
    positions = []
    for g in lay['glyphs']:
        positions.append((x, row))
        x += font.advance(g) * k + spacing
    return positions


def glyph_bitmap(font, glyph, size, origin, stroke=None):
    """The glyph's coverage (0..1, rows top first) and the column and row coordinate of its top-left
    pixel's bottom-left corner, at a origin given in image coordinates."""
    face = font.face
    face.set_char_size(int(round(float(size) * 64)))
    face.load_glyph(glyph, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP)
    image = face.glyph.get_glyph()
    if stroke is not None:
        stroker = freetype.Stroker()
        stroker.set(int(round(float(stroke) / 2 * 64)), freetype.FT_STROKER_LINECAP_BUTT,
                    freetype.FT_STROKER_LINEJOIN_MITER, 10 * 0x10000)  # the variable mitre
        image.stroke(stroker, True)
    ox, oy = math.floor(origin[0]), math.floor(origin[1])
    delta = freetype.FT_Vector(int(round((origin[0] - ox) * 64)), int(round((origin[1] - oy) * 64)))
    bitmap_glyph = image.to_bitmap(freetype.FT_RENDER_MODE_NORMAL, delta, True)
    bitmap = bitmap_glyph.bitmap
    rows, width, pitch = bitmap.rows, bitmap.width, bitmap.pitch
    data = np.array(bitmap.buffer, dtype=np.float64).reshape(rows, pitch)[:, :width] / 255.0 if rows else \
        np.zeros((0, 0))
    return data, ox + bitmap_glyph.left, oy + bitmap_glyph.top


def paint(canvas, color, coverage, left, top):
    """Source-over of a premultiplied colour times the coverage into a canvas of rows (row 0 first,
    row coordinate up); coverage rows run top first."""
    h, w = canvas.shape[:2]
    for r in range(coverage.shape[0]):
        row = top - 1 - r
        if row < 0 or row >= h:
            continue
        for c in range(coverage.shape[1]):
            col = left + c
            if col < 0 or col >= w or coverage[r, c] == 0:
                continue
            a = coverage[r, c]
            canvas[row, col] = color * a + canvas[row, col] * (1 - color[3] * a)


def render(font, lay, text_color=(1, 1, 1, 1), outline_color=None):
    """The run's premultiplied RGBA layer (no shadow, no fill)."""
    canvas = np.zeros((lay['h'], lay['w'], 4))
    text = np.array([text_color[0] * text_color[3], text_color[1] * text_color[3], text_color[2] * text_color[3],
                     text_color[3]])
    for glyph, origin in zip(lay['glyphs'], pen_positions(font, lay)):
        coverage, left, top = glyph_bitmap(font, glyph, lay['size'], origin)
        paint(canvas, text, coverage, left, top)
        if outline_color is not None and lay['format'].outline is not None:
            o = outline_color
            stroke = np.array([o[0] * o[3], o[1] * o[3], o[2] * o[3], o[3]])
            coverage, left, top = glyph_bitmap(font, glyph, lay['size'], origin, lay['format'].outline)
            paint(canvas, stroke, coverage, left, top)
    return canvas


def print_layout(lay):
    print(lay['w'], lay['h'], repr(float(lay['size'])), repr(float(lay['width'])), repr(float(lay['height'])),
          repr(float(lay['x'])), repr(float(lay['baseline'])))


def print_image(canvas, channel=3):
    for row in canvas:
        print(' '.join(str(int(round(v * 255))) for v in row[:, channel]))
