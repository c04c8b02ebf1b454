"""Pictures as numpy arrays and their PNG encoding.

The encoder writes exactly what it is given (8-bit RGBA, filter 0, zlib level 9, no time or text
chunks), so a picture always encodes to the same bytes.
"""

import struct
import zlib

import numpy as np


def encode_png(rgba):
    """PNG bytes of an (height, width, 4) array of 0..1 floats or 0..255 integers, top row first."""
    pixels = np.asarray(rgba)
    if pixels.dtype != np.uint8:
        pixels = np.clip(np.rint(pixels * 255.0), 0, 255).astype(np.uint8)
    height, width, channels = pixels.shape
    if channels != 4:
        raise ValueError("a picture has four channels, not %d" % channels)
    rows = np.zeros((height, width * 4 + 1), dtype=np.uint8)
    rows[:, 1:] = pixels.reshape(height, width * 4)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)) +
            chunk(b"IEND", b""))


def canvas(width, height, color=(0.0, 0.0, 0.0, 0.0)):
    picture = np.empty((height, width, 4), dtype=np.float64)
    picture[:, :] = color
    return picture


def grid(width, height):
    """Pixel-centre coordinates (x, y), y downwards, as the picture's rows run."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    return x + 0.5, y + 0.5


def fill(picture, mask, color):
    """Paints `color` (RGB or RGBA) where the boolean or 0..1 coverage `mask` says."""
    color = np.asarray(color, dtype=np.float64)
    if color.shape[0] == 3:
        color = np.append(color, 1.0)
    cover = np.asarray(mask, dtype=np.float64)[..., None] * color[3]
    picture[..., :3] = picture[..., :3] * (1.0 - cover) + color[:3] * cover
    picture[..., 3:] = picture[..., 3:] * (1.0 - cover) + cover


def disc(x, y, cx, cy, radius, soft=1.0):
    """Coverage of a disc with an anti-aliased rim `soft` pixels wide."""
    distance = np.hypot(x - cx, y - cy)
    return np.clip((radius - distance) / soft + 0.5, 0.0, 1.0)


def box(x, y, left, top, right, bottom):
    return ((x >= left) & (x < right) & (y >= top) & (y < bottom)).astype(np.float64)


def rounded_box(x, y, left, top, right, bottom, radius, soft=1.0):
    """Coverage of a box with rounded corners."""
    cx = np.clip(x, left + radius, right - radius)
    cy = np.clip(y, top + radius, bottom - radius)
    return np.clip((radius - np.hypot(x - cx, y - cy)) / soft + 0.5, 0.0, 1.0)


def noise(width, height, seed, scale=8):
    """Smooth value noise in 0..1: a coarse random lattice, bilinearly enlarged."""
    rng = np.random.default_rng(seed)
    cells_x, cells_y = width // scale + 2, height // scale + 2
    lattice = rng.random((cells_y, cells_x))
    x, y = grid(width, height)
    fx, fy = x / scale, y / scale
    ix, iy = np.floor(fx).astype(int), np.floor(fy).astype(int)
    tx, ty = fx - ix, fy - iy
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a = lattice[iy, ix] * (1 - tx) + lattice[iy, ix + 1] * tx
    b = lattice[iy + 1, ix] * (1 - tx) + lattice[iy + 1, ix + 1] * tx
    return a * (1 - ty) + b * ty


def shade(picture, factor):
    """Multiplies the colour (not the alpha) by a per-pixel factor."""
    picture[..., :3] = np.clip(picture[..., :3] * np.asarray(factor)[..., None], 0.0, 1.0)
