"""The game's pictures: the characters' atlases, pickups, the boost, structures, decorations and the
interface (buttons, nine-slice panels, HUD icons). Every picture is painted from shapes and seeded
noise, so the same script always paints the same pixels."""

import math

import numpy as np

import characters
from pictures import box, canvas, disc, encode_png, fill, grid, noise, rounded_box, shade


def character_atlas(kind):
    """128 x 128: the 4 x 4 cells that the character's mesh maps its parts to (characters.CELLS)."""
    size, cell = 128, 32
    picture = canvas(size, size, (0.5, 0.5, 0.5, 1.0))
    x, y = grid(size, size)
    grain = noise(size, size, seed=11 if kind == "ninja" else 23, scale=4)
    palette = characters.PALETTES[kind]
    for name, (column, row) in characters.CELLS.items():
        left, top = column * cell, row * cell
        fill(picture, box(x, y, left, top, left + cell, top + cell), palette[name])
    # Cloth folds and metal sheen: the grain darkens or brightens each cell a little.
    shade(picture, 0.85 + 0.3 * grain)
    # The face cell: a band of skin across the hood with two eyes, facing +x in the model.
    column, row = characters.CELLS["face"]
    left, top = column * cell, row * cell
    fill(picture, box(x, y, left, top + 10, left + cell, top + 20), palette["skin"] if kind == "ninja"
         else (0.20, 0.05, 0.05))
    for eye_x in (left + 10, left + 22):
        fill(picture, disc(x, y, eye_x, top + 15, 2.6), palette["eye"])
        fill(picture, disc(x, y, eye_x + 0.8, top + 15, 1.2), (0.05, 0.05, 0.05))
    # The trim cell gets a stripe, the belt a knot.
    column, row = characters.CELLS["belt"]
    fill(picture, disc(x, y, column * cell + 16, row * cell + 16, 5), (0.8, 0.2, 0.15))
    return picture


def coin(kind):
    """64 x 64 coin faces: gold (value 1), silver-blue (2), rose gold (3), violet shadow coin."""
    colors = {"coin": ((1.0, 0.80, 0.20), (0.80, 0.55, 0.05)),
              "double_coin": ((0.75, 0.88, 1.0), (0.35, 0.50, 0.80)),
              "triple_coin": ((1.0, 0.55, 0.55), (0.75, 0.25, 0.30)),
              "shadow_coin": ((0.65, 0.40, 0.95), (0.25, 0.10, 0.45))}
    light, dark = colors[kind]
    picture = canvas(64, 64, dark + (1.0,))
    x, y = grid(64, 64)
    fill(picture, disc(x, y, 32, 32, 30), light)
    fill(picture, disc(x, y, 32, 32, 24), dark)
    fill(picture, disc(x, y, 32, 32, 21), light)
    # The mark: a four-pointed star, as many as the coin is worth.
    count = {"coin": 1, "double_coin": 2, "triple_coin": 3, "shadow_coin": 1}[kind]
    for k in range(count):
        cx = 32 + (k - (count - 1) / 2.0) * 12
        star = (np.abs(x - cx) * np.abs(y - 32) < 10) & (np.abs(x - cx) + np.abs(y - 32) < 11)
        fill(picture, star, dark)
    fill(picture, disc(x, y, 22, 20, 5, soft=4), (1.0, 1.0, 1.0, 0.5))
    return picture


def boost():
    """128 x 64: the flying boost's kite, red cloth on a bamboo frame."""
    picture = canvas(128, 64, (0.80, 0.15, 0.12, 1.0))
    x, y = grid(128, 64)
    shade(picture, 0.85 + 0.3 * noise(128, 64, seed=5, scale=8))
    for k in range(1, 4):
        fill(picture, box(x, y, 32 * k - 1.5, 0, 32 * k + 1.5, 64), (0.85, 0.70, 0.40))
    fill(picture, box(x, y, 0, 30, 128, 34), (0.85, 0.70, 0.40))
    fill(picture, disc(x, y, 64, 32, 12), (0.98, 0.92, 0.80))
    fill(picture, disc(x, y, 64, 32, 7), (0.80, 0.15, 0.12))
    return picture


STRUCTURE_STYLES = {
    # Roofs farther back are cooler and darker, so depth reads at a glance.
    0: {"wall": (0.55, 0.42, 0.35), "roof": (0.30, 0.32, 0.40), "window": (1.0, 0.85, 0.45)},
    1: {"wall": (0.42, 0.40, 0.48), "roof": (0.25, 0.27, 0.36), "window": (0.95, 0.80, 0.50)},
    2: {"wall": (0.30, 0.32, 0.42), "roof": (0.18, 0.20, 0.30), "window": (0.85, 0.75, 0.55)},
}


def structure(style):
    """256 x 256 atlas of a block: the roof's top (the upper quarter), its edge trim (the next eighth)
    and the wall with windows (the lower part), which meshes.py maps the faces to."""
    colors = STRUCTURE_STYLES[style]
    picture = canvas(256, 256, colors["wall"] + (1.0,))
    x, y = grid(256, 256)
    grain = noise(256, 256, seed=100 + style, scale=6)
    fill(picture, box(x, y, 0, 0, 256, 64), colors["roof"])
    # Roof tiles: rows of scallops.
    tiles = (np.sin(x / 256 * 2 * math.pi * 16) * 0.5 + 0.5) * ((y % 16) / 16.0)
    fill(picture, box(x, y, 0, 0, 256, 64) * tiles * 0.5, (0.0, 0.0, 0.0))
    fill(picture, box(x, y, 0, 64, 256, 96), (0.20, 0.15, 0.12))
    fill(picture, box(x, y, 0, 88, 256, 96), (0.75, 0.60, 0.30))
    # Bricks on the wall, and two rows of windows, some lit.
    mortar = ((y - 96) % 16 < 1.5) | (((x + 16 * (((y - 96) // 16) % 2)) % 32) < 1.5)
    fill(picture, box(x, y, 0, 96, 256, 256) * mortar, (0.0, 0.0, 0.0, 0.25))
    rng = np.random.default_rng(200 + style)
    for row_top in (120, 190):
        for left in range(16, 256, 64):
            lit = rng.random() < 0.6
            fill(picture, box(x, y, left, row_top, left + 32, row_top + 40), colors["window"] if lit
                 else (0.10, 0.10, 0.15))
            fill(picture, box(x, y, left + 15, row_top, left + 17, row_top + 40), (0.15, 0.10, 0.08))
    shade(picture, 0.8 + 0.4 * grain)
    return picture


def decoration(kind):
    """64 x 64 pictures of the roof-top props."""
    x, y = grid(64, 64)
    if kind == "crate":
        picture = canvas(64, 64, (0.60, 0.42, 0.22, 1.0))
        fill(picture, box(x, y, 0, 0, 64, 6) + box(x, y, 0, 58, 64, 64), (0.40, 0.26, 0.12))
        fill(picture, box(x, y, 0, 0, 6, 64) + box(x, y, 58, 0, 64, 64), (0.40, 0.26, 0.12))
        fill(picture, np.abs(x - y) < 4, (0.45, 0.30, 0.14))
        shade(picture, 0.85 + 0.3 * noise(64, 64, seed=31, scale=4))
    elif kind == "chimney":
        picture = canvas(64, 64, (0.55, 0.25, 0.20, 1.0))
        mortar = (y % 8 < 1.2) | (((x + 8 * ((y // 8) % 2)) % 16) < 1.2)
        fill(picture, mortar, (0.75, 0.70, 0.65))
        fill(picture, box(x, y, 0, 0, 64, 8), (0.25, 0.22, 0.22))
    elif kind == "lantern":
        picture = canvas(64, 64, (0.90, 0.20, 0.15, 1.0))
        fill(picture, disc(x, y, 32, 32, 22, soft=10), (1.0, 0.85, 0.40))
        for band in (6, 58):
            fill(picture, box(x, y, 0, band - 3, 64, band + 3), (0.15, 0.10, 0.08))
    elif kind == "tank":
        picture = canvas(64, 64, (0.45, 0.50, 0.55, 1.0))
        for band in range(4, 64, 12):
            fill(picture, box(x, y, 0, band, 64, band + 2), (0.30, 0.33, 0.38))
        shade(picture, 0.9 + 0.2 * noise(64, 64, seed=47, scale=8))
    else:
        raise ValueError(kind)
    return picture


def button(pressed):
    """192 x 64 rounded buttons; the pressed one is darker and drawn one step lower."""
    picture = canvas(192, 64)
    x, y = grid(192, 64)
    drop = 4 if pressed else 0
    fill(picture, rounded_box(x, y, 2, 8, 190, 62, 14), (0.45, 0.08, 0.08))
    top = (0.70, 0.14, 0.12) if pressed else (0.90, 0.22, 0.18)
    fill(picture, rounded_box(x, y, 2, 2 + drop, 190, 56 + drop, 14), top)
    fill(picture, rounded_box(x, y, 10, 6 + drop, 182, 22 + drop, 8), (1.0, 1.0, 1.0, 0.25))
    return picture


def panel():
    """48 x 48 nine-slice panel: 16-pixel corners and edges around a centre that stretches."""
    picture = canvas(48, 48)
    x, y = grid(48, 48)
    fill(picture, rounded_box(x, y, 0, 0, 48, 48, 14), (0.95, 0.85, 0.60))
    fill(picture, rounded_box(x, y, 4, 4, 44, 44, 11), (0.12, 0.10, 0.18, 0.92))
    return picture


def segment():
    """16 x 16 white bar with softened corners: one segment of the HUD's figures, tinted as it is drawn."""
    picture = canvas(16, 16)
    x, y = grid(16, 16)
    fill(picture, rounded_box(x, y, 0, 0, 16, 16, 3), (1.0, 1.0, 1.0))
    return picture


def icon(kind):
    """32 x 32 HUD icons on a transparent ground."""
    picture = canvas(32, 32)
    x, y = grid(32, 32)
    if kind == "coin":
        fill(picture, disc(x, y, 16, 16, 14), (0.80, 0.55, 0.05))
        fill(picture, disc(x, y, 16, 16, 11), (1.0, 0.80, 0.20))
    elif kind == "pause":
        fill(picture, disc(x, y, 16, 16, 15), (0.0, 0.0, 0.0, 0.5))
        fill(picture, box(x, y, 10, 8, 14, 24) + box(x, y, 18, 8, 22, 24), (1.0, 1.0, 1.0))
    elif kind == "distance":
        fill(picture, box(x, y, 4, 14, 24, 18), (1.0, 1.0, 1.0))
        fill(picture, (x > 20) & (np.abs(y - 16) < (30 - x)), (1.0, 1.0, 1.0))
    elif kind == "score":
        angle = np.arctan2(y - 16, x - 16)
        radius = 7 + 7 * (0.5 + 0.5 * np.cos(5 * (angle + math.pi / 2)))
        fill(picture, np.hypot(x - 16, y - 16) < radius, (1.0, 0.85, 0.25))
    elif kind == "boots":
        fill(picture, box(x, y, 8, 4, 18, 22) + box(x, y, 8, 18, 28, 26), (0.30, 0.65, 0.95))
        fill(picture, box(x, y, 4, 8, 8, 12) + box(x, y, 2, 14, 8, 18), (1.0, 1.0, 1.0))
    else:
        raise ValueError(kind)
    return picture


def jump_boots():
    """64 x 32: the jump boots' leather (left half) and their springs' steel (right half)."""
    picture = canvas(64, 32, (0.20, 0.50, 0.85, 1.0))
    x, y = grid(64, 32)
    fill(picture, box(x, y, 0, 24, 32, 32), (0.95, 0.95, 1.0))
    fill(picture, box(x, y, 4, 8, 28, 11), (1.0, 0.85, 0.2))
    fill(picture, box(x, y, 32, 0, 64, 32), (0.70, 0.72, 0.76))
    fill(picture, box(x, y, 32, 0, 64, 32) * ((y % 6) < 2), (0.40, 0.42, 0.46))
    return picture


def zipline():
    """32 x 32: the pole's painted steel (left half) and the cable's braided wire (right half)."""
    picture = canvas(32, 32, (0.75, 0.20, 0.15, 1.0))
    x, y = grid(32, 32)
    fill(picture, box(x, y, 16, 0, 32, 32), (0.55, 0.56, 0.60))
    fill(picture, box(x, y, 16, 0, 32, 32) * (((x + y) % 4) < 1.5), (0.30, 0.31, 0.35))
    return picture


def friend_placeholder():
    """64 x 64: the face shown for a friend whose photo has not come: a grey head and shoulders."""
    picture = canvas(64, 64, (0.55, 0.60, 0.70, 1.0))
    x, y = grid(64, 64)
    fill(picture, disc(x, y, 32, 26, 13), (0.88, 0.90, 0.94))
    fill(picture, disc(x, y, 32, 72, 28) * (y < 64), (0.88, 0.90, 0.94))
    return picture


def half_size(picture):
    """The picture at half its width and height (each pixel the mean of four, colours weighted by their
    alpha), for pictures of at least 128 pixels both ways; None for smaller ones."""
    height, width = picture.shape[:2]
    if width < 128 or height < 128:
        return None
    blocks = picture.reshape(height // 2, 2, width // 2, 2, 4)
    alpha = blocks[..., 3:].sum(axis=(1, 3))
    color = (blocks[..., :3] * blocks[..., 3:]).sum(axis=(1, 3))
    out = np.empty((height // 2, width // 2, 4))
    out[..., :3] = np.where(alpha > 0, color / np.maximum(alpha, 1e-12), blocks[..., :3].mean(axis=(1, 3)))
    out[..., 3:] = alpha / 4.0
    return out


def all_pictures():
    """Stored name (without ".png") -> picture."""
    pictures = {
        "texture/characters/ninja": character_atlas("ninja"),
        "texture/characters/enemy": character_atlas("enemy"),
        "texture/pickups/boost": boost(),
        "texture/UI/button": button(False),
        "texture/UI/button_pressed": button(True),
        "texture/UI/panel": panel(),
        "texture/UI/HUD/segment": segment(),
        "texture/UI/HUD/placeholder_friend": friend_placeholder(),
        "texture/pickups/jump_boots": jump_boots(),
        "texture/decorations/zipline": zipline(),
    }
    for kind in ("coin", "double_coin", "triple_coin", "shadow_coin"):
        pictures["texture/pickups/" + kind] = coin(kind)
    for style in STRUCTURE_STYLES:
        pictures["texture/structures/block_%d" % style] = structure(style)
    for kind in ("crate", "chimney", "lantern", "tank"):
        pictures["texture/decorations/" + kind] = decoration(kind)
    for kind in ("coin", "pause", "distance", "score", "boots"):
        pictures["texture/UI/HUD/icon_" + kind] = icon(kind)
    return pictures


def write_all(folder, put):
    for name, picture in all_pictures().items():
        put(name + ".png", encode_png(picture))
