"""The game's static meshes as Wavefront OBJ text: structure blocks by width and depth, roof-top
decorations, the coins and the flying boost.

Structures and decorations are in the units the structure behaviour draws them at (a scale of
0.00725, so one world unit is about 137.9 mesh units): a block of width w spans w units of 1.44 world
units to the right of its first unit's centre, its roof at y = 0 and its walls going down 8 world
units, its front at z = +0.45 world units and its back d depth layers (1 world unit each) behind that.
Coins are in the pickups' units (a scale of 0.16). Texture coordinates follow OBJ's convention: v = 0
is the bottom row of the picture."""

import math

import numpy as np

STRUCTURE_SCALE = 0.00725
WIDTH_UNIT = 1.44
BLOCK_WIDTHS = range(1, 9)
BLOCK_DEPTHS = range(1, 4)
COIN_SCALE = 0.16


class Obj:
    def __init__(self, comment):
        self.lines = ["# " + comment]
        self.vertices, self.uvs, self.normals = 0, 0, 0

    def quad(self, corners, normal, uv_rect):
        """Four corners counter-clockwise seen from the normal's side, mapped onto uv_rect (u0, v0, u1,
        v1) from the first corner (u0, v0) round to the fourth (u0, v1)."""
        u0, v0, u1, v1 = uv_rect
        self.polygon(corners, normal, [(u0, v0), (u1, v0), (u1, v1), (u0, v1)])

    def polygon(self, corners, normal, uvs):
        # Faces wind counter-clockwise seen from their normal's side, whichever order they were given in.
        a, b, c = (np.asarray(p, dtype=float) for p in corners[:3])
        if np.dot(np.cross(b - a, c - a), normal) < 0:
            corners, uvs = corners[::-1], uvs[::-1]
        for corner in corners:
            self.lines.append("v %s" % " ".join(_number(c) for c in corner))
        for uv in uvs:
            self.lines.append("vt %s" % " ".join(_number(c) for c in uv))
        self.lines.append("vn %s" % " ".join(_number(c) for c in normal))
        self.normals += 1
        face = ["%d/%d/%d" % (self.vertices + k + 1, self.uvs + k + 1, self.normals) for k in range(len(corners))]
        self.vertices += len(corners)
        self.uvs += len(uvs)
        self.lines.append("f " + " ".join(face))

    def text(self):
        return "\n".join(self.lines) + "\n"


def _number(value):
    text = "%.6f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


# Regions of the structure atlas (textures.structure), as (u0, v0, u1, v1).
ROOF = (0.0, 0.75, 1.0, 1.0)
TRIM = (0.0, 0.625, 1.0, 0.75)
WALL = (0.0, 0.0, 1.0, 0.625)


def block(width, depth):
    """A block of `width` units and `depth` layers."""
    unit = 1.0 / STRUCTURE_SCALE
    left = -WIDTH_UNIT / 2 * unit
    front = 0.45 * unit
    back = front - (depth - 0.1) * unit
    trim = 0.2 * unit
    cell_height = 0.9 * unit
    rows = 9  # 8.1 world units of wall below the trim
    bottom = -trim - rows * cell_height
    obj = Obj("structure block: %d width units, %d depth layers" % (width, depth))
    for k in range(width):
        x0 = left + k * WIDTH_UNIT * unit
        x1 = x0 + WIDTH_UNIT * unit
        # The roof is cut in one piece per width unit too, so the tiles keep their size.
        obj.quad([(x0, 0, front), (x1, 0, front), (x1, 0, back), (x0, 0, back)], (0, 1, 0), ROOF)
        obj.quad([(x0, -trim, front), (x1, -trim, front), (x1, 0, front), (x0, 0, front)], (0, 0, 1), TRIM)
        for row in range(rows):
            top = -trim - row * cell_height
            obj.quad([(x0, top - cell_height, front), (x1, top - cell_height, front), (x1, top, front),
                      (x0, top, front)], (0, 0, 1), WALL)
    right = left + width * WIDTH_UNIT * unit
    # The two ends, seen when the camera passes the block's edges; one wall cell each per layer.
    for x, normal, near, far in ((left, (-1, 0, 0), back, front), (right, (1, 0, 0), front, back)):
        obj.quad([(x, -trim, near), (x, -trim, far), (x, 0, far), (x, 0, near)], normal, TRIM)
        obj.quad([(x, bottom, near), (x, bottom, far), (x, -trim, far), (x, -trim, near)], normal,
                 (0.0, 0.0, 1.0, 0.625))
    return obj.text()


def box_mesh(comment, size, uv=(0.0, 0.0, 1.0, 1.0), base=0.0):
    """A box of size (sx, sy, sz) standing on y = base, centred on x and z."""
    sx, sy, sz = size
    x0, x1, y0, y1, z0, z1 = -sx / 2, sx / 2, base, base + sy, -sz / 2, sz / 2
    obj = Obj(comment)
    _box(obj, x0, x1, y0, y1, z0, z1, uv)
    return obj


def _box(obj, x0, x1, y0, y1, z0, z1, uv):
    obj.quad([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1), uv)
    obj.quad([(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)], (0, 0, -1), uv)
    obj.quad([(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)], (1, 0, 0), uv)
    obj.quad([(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)], (-1, 0, 0), uv)
    obj.quad([(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)], (0, 1, 0), uv)
    obj.quad([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0), uv)


def cylinder(obj, radius, y0, y1, sides, uv=(0.0, 0.0, 1.0, 1.0), caps=True, axis="y"):
    """A closed prism of `sides` sides around the y axis (or the z axis, with y0 and y1 along it)."""

    def place(x, y, z):
        return (x, z, y) if axis == "z" else (x, y, z)

    u0, v0, u1, v1 = uv
    for k in range(sides):
        a0, a1 = 2 * math.pi * k / sides, 2 * math.pi * (k + 1) / sides
        p0 = (radius * math.sin(a0), radius * math.cos(a0))
        p1 = (radius * math.sin(a1), radius * math.cos(a1))
        mid = (a0 + a1) / 2
        normal = place(math.sin(mid), 0.0, math.cos(mid))
        s0, s1 = u0 + (u1 - u0) * k / sides, u0 + (u1 - u0) * (k + 1) / sides
        corners = [place(p0[0], y0, p0[1]), place(p1[0], y0, p1[1]), place(p1[0], y1, p1[1]),
                   place(p0[0], y1, p0[1])]
        obj.quad(corners, normal, (s0, v0, s1, v1))
    if caps:
        for y, sign in ((y1, 1.0), (y0, -1.0)):
            angles = [2 * math.pi * k / sides for k in range(sides)]
            corners = [place(radius * math.sin(a), y, radius * math.cos(a)) for a in angles]
            uvs = [(0.5 + 0.5 * math.sin(a), 0.5 + 0.5 * math.cos(a)) for a in angles]
            normal = place(0.0, sign, 0.0)
            obj.polygon(corners, normal, uvs)


def coin(shadow):
    """A disc facing the camera (+z) of radius 0.94 (0.15 world units), thin, with the picture on both
    faces; the shadow coin is an eight-pointed star instead."""
    obj = Obj("shadow coin" if shadow else "coin")
    radius, half = 0.94, 0.12
    if not shadow:
        cylinder(obj, radius, -half, half, 20, uv=(0.0, 0.45, 1.0, 0.55), axis="z")
        return obj.text()
    points = 16
    outline = []
    for k in range(points):
        angle = 2 * math.pi * k / points
        r = radius if k % 2 == 0 else radius * 0.62
        outline.append((r * math.sin(angle), r * math.cos(angle)))
    for z, normal, order in ((half, (0, 0, 1), 1), (-half, (0, 0, -1), -1)):
        ring = outline[::order]
        for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
            # Triangles from the centre, as the parser fans from the first corner.
            obj.polygon([(0.0, 0.0, z), (x0, y0, z), (x1, y1, z)], normal,
                        [(0.5, 0.5), (0.5 + 0.5 * x0 / radius, 0.5 + 0.5 * y0 / radius),
                         (0.5 + 0.5 * x1 / radius, 0.5 + 0.5 * y1 / radius)])
    for (x0, y0), (x1, y1) in zip(outline, outline[1:] + outline[:1]):
        normal = np.array([y1 - y0, -(x1 - x0), 0.0])
        normal /= np.linalg.norm(normal)
        obj.quad([(x1, y1, -half), (x0, y0, -half), (x0, y0, half), (x1, y1, half)], tuple(normal),
                 (0.0, 0.45, 1.0, 0.55))
    return obj.text()


def boost():
    """The flying boost: a kite of two panels over a crossbar, in structure units, about 1.6 world
    units wide, its rider's handle at the origin below it."""
    unit = 1.0 / STRUCTURE_SCALE
    obj = Obj("flying boost")
    w, h, z = 0.8 * unit, 0.45 * unit, 0.05 * unit
    top = 0.9 * unit
    for sign in (1.0, -1.0):
        # Front and back faces of the two wing panels, one quad each, mapped to halves of the picture.
        x_in, x_out = 0.0, sign * w
        corners = [(x_in, top - h, z), (x_out, top - h * 0.4, z), (x_out, top + h * 0.2, z), (x_in, top + h, z)]
        uv = (0.5, 0.0, 1.0, 1.0) if sign > 0 else (0.0, 0.0, 0.5, 1.0)
        obj.quad(corners, (0, 0, 1), uv)
        back = [(x, y, -z) for x, y, _ in reversed(corners)]
        obj.quad(back, (0, 0, -1), uv)
    # The spar from the kite down to the handle, and the handle bar.
    spar = 0.03 * unit
    _box(obj, -spar, spar, 0.0, top - h, -spar, spar, (0.0, 0.45, 0.1, 0.55))
    _box(obj, -0.25 * unit, 0.25 * unit, -spar, spar, -spar, spar, (0.0, 0.45, 0.1, 0.55))
    return obj.text()


def decorations():
    unit = 1.0 / STRUCTURE_SCALE
    meshes = {}
    meshes["crate"] = box_mesh("crate", (0.5 * unit, 0.5 * unit, 0.5 * unit)).text()
    meshes["chimney"] = box_mesh("chimney", (0.35 * unit, 0.9 * unit, 0.35 * unit)).text()
    lantern = Obj("lantern")
    cylinder(lantern, 0.16 * unit, 0.0, 0.4 * unit, 8)
    meshes["lantern"] = lantern.text()
    tank = Obj("water tank")
    for x in (-0.3, 0.3):
        for zz in (-0.3, 0.3):
            _box(tank, (x - 0.03) * unit, (x + 0.03) * unit, 0.0, 0.5 * unit, (zz - 0.03) * unit,
                 (zz + 0.03) * unit, (0.0, 0.0, 0.2, 1.0))
    cylinder(tank, 0.45 * unit, 0.5 * unit, 1.3 * unit, 12)
    meshes["tank"] = tank.text()
    return meshes


def jump_boots():
    """The jump boots pickup, in the pickups' units (a scale of 0.16): a pair of boots with springs,
    about 0.3 world units tall, mapped on the left half of its picture (the boots) and the right (the
    springs)."""
    obj = Obj("jump boots")
    for offset in (-0.45, 0.45):
        # The leg, the foot pointing to +x, and a spring under the heel.
        _box(obj, offset - 0.3, offset + 0.1, 0.45, 1.7, -0.25, 0.25, (0.0, 0.0, 0.5, 1.0))
        _box(obj, offset - 0.3, offset + 0.45, 0.25, 0.6, -0.28, 0.28, (0.0, 0.0, 0.5, 1.0))
        _box(obj, offset - 0.2, offset + 0.0, 0.0, 0.25, -0.1, 0.1, (0.5, 0.0, 1.0, 1.0))
    return obj.text()


def zipline_pole():
    """A zipline's pole in structure units: 1.2 world units tall on y = 0, with the cable's hook at the top."""
    unit = 1.0 / STRUCTURE_SCALE
    obj = Obj("zipline pole")
    _box(obj, -0.04 * unit, 0.04 * unit, 0.0, 1.2 * unit, -0.04 * unit, 0.04 * unit, (0.0, 0.0, 0.5, 1.0))
    _box(obj, -0.12 * unit, 0.12 * unit, 1.12 * unit, 1.2 * unit, -0.06 * unit, 0.06 * unit, (0.5, 0.0, 1.0, 1.0))
    return obj.text()


def zipline_cable(width):
    """A cable in structure units from the origin `width` width units along +x (1.44 world units each),
    0.03 world units thick, so that a pole's hook at each end holds it."""
    unit = 1.0 / STRUCTURE_SCALE
    obj = Obj("zipline cable over %d width units" % width)
    half = 0.015 * unit
    length = width * WIDTH_UNIT * unit
    for k in range(width):
        _box(obj, k * length / width, (k + 1) * length / width, -half, half, -half, half, (0.5, 0.0, 1.0, 1.0))
    return obj.text()


def all_meshes():
    """Stored name (without ".obj") -> OBJ text."""
    meshes = {}
    for width in BLOCK_WIDTHS:
        for depth in BLOCK_DEPTHS:
            meshes["mesh/static/structures/block_w%d_d%d" % (width, depth)] = block(width, depth)
    for name, text in decorations().items():
        meshes["mesh/static/decorations/" + name] = text
    meshes["mesh/static/pickups/coin"] = coin(False)
    meshes["mesh/static/pickups/shadow_coin"] = coin(True)
    meshes["mesh/static/pickups/boost"] = boost()
    meshes["mesh/static/pickups/jump_boots"] = jump_boots()
    meshes["mesh/static/decorations/zipline_pole"] = zipline_pole()
    for width in range(2, 9):
        meshes["mesh/static/decorations/zipline_cable_w%d" % width] = zipline_cable(width)
    return meshes


def write_all(put):
    for name, text in all_meshes().items():
        put(name + ".obj", text.encode("ascii"))
