"""Small TrueType fonts for the system-font tests and the font fuzzer's seeds, built with fontTools.

    tiny_font.py [--no-cmap] [--damage segment|arrays] OUTPUT

The font has units per em 1000, ascent 800, descent -200, and glyphs for "A" (a box 600 wide,
advance 700), "B" (a triangle, advance 500) and U+00E9 (a box, advance 650); .notdef advances 500.
--no-cmap leaves the character map out; --damage writes one whose first subtable is damaged: a
segment pointing past the glyph index array, or segment arrays running past the subtable.
"""

import argparse
import io
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((250, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def build(cmap=True):
    order = ['.notdef', 'A', 'B', 'eacute']
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: 'A', 0x42: 'B', 0xE9: 'eacute'})
    fb.setupGlyf({'.notdef': box(50, 0, 450, 700), 'A': box(50, 0, 650, 700), 'B': triangle(),
                  'eacute': box(25, 0, 625, 750)})
    fb.setupHorizontalMetrics({'.notdef': (500, 50), 'A': (700, 50), 'B': (500, 50), 'eacute': (650, 25)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Tiny Test', 'styleName': 'Regular'})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if not cmap:
        del fb.font['cmap']
    out = io.BytesIO()
    fb.save(out)
    return bytearray(out.getvalue())


def damage(data, how):
    """Patches the first cmap subtable of the font's bytes."""
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        tag, _, offset, _ = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        if tag == b'cmap':
            break
    sub = offset + struct.unpack('>I', data[offset + 8:offset + 12])[0]
    seg_x2 = struct.unpack('>H', data[sub + 6:sub + 8])[0]
    if how == 'segment':
        range_offsets = sub + 16 + 3 * seg_x2
        data[range_offsets:range_offsets + 2] = struct.pack('>H', 0x7FFE)
    else:
        data[sub + 6:sub + 8] = struct.pack('>H', 0x7FFE)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--no-cmap', action='store_true')
    parser.add_argument('--damage', choices=['segment', 'arrays'])
    parser.add_argument('output')
    args = parser.parse_args()
    data = build(cmap=not args.no_cmap)
    if args.damage:
        data = damage(data, args.damage)
    with open(args.output, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
