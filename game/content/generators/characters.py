"""The two animated characters, the ninja and the enemy, as skinned glTF 2.0 models.

Each is a low-poly rig (a root, hips, a spine, a chest, neck and head, two arms and two legs of three
bones, and the character's extras) and a mesh of box-shaped parts drawn from one texture atlas of 4 x 4
cells (textures.py paints it from the same cell table). Limbs and the torso are skinned smoothly over
the bones they span; every part uses at most four bones, as the engine's meshes may. Units are the
model's own: the ninja stands about 11 units tall, which the game scales down to its world.

The animations "run", "thrust", "fall", "land" and "death" are sampled at 30 keys a second from the
pose functions below; each carries the events that the game's scripts listen for (extras "events").
"""

import base64
import json
import math

import numpy as np

ANIMATION_RATE = 30.0

# Atlas cells by name: (column, row) in the 4 x 4 grid, row 0 at the picture's top.
CELLS = {
    "cloth": (0, 0), "cloth_dark": (1, 0), "skin": (2, 0), "face": (3, 0),
    "scarf": (0, 1), "belt": (1, 1), "blade": (2, 1), "hilt": (3, 1),
    "boot": (0, 2), "hood": (1, 2), "armour": (2, 2), "trim": (3, 2),
    "glove": (0, 3), "eye": (1, 3), "metal": (2, 3), "spare": (3, 3),
}

# Base colours of the cells, per character (textures.py paints them; unnamed cells stay grey).
PALETTES = {
    "ninja": {
        "cloth": (0.10, 0.12, 0.22), "cloth_dark": (0.06, 0.07, 0.14), "skin": (0.93, 0.76, 0.62),
        "face": (0.10, 0.12, 0.22), "scarf": (0.85, 0.12, 0.14), "belt": (0.55, 0.10, 0.10),
        "blade": (0.82, 0.86, 0.90), "hilt": (0.35, 0.20, 0.10), "boot": (0.05, 0.05, 0.07),
        "hood": (0.10, 0.12, 0.22), "armour": (0.25, 0.27, 0.35), "trim": (0.90, 0.75, 0.20),
        "glove": (0.08, 0.08, 0.10), "eye": (1.0, 1.0, 1.0), "metal": (0.6, 0.62, 0.66),
        "spare": (0.5, 0.5, 0.5),
    },
    "enemy": {
        "cloth": (0.30, 0.08, 0.10), "cloth_dark": (0.18, 0.04, 0.06), "skin": (0.55, 0.62, 0.45),
        "face": (0.12, 0.10, 0.10), "scarf": (0.20, 0.20, 0.22), "belt": (0.15, 0.12, 0.10),
        "blade": (0.70, 0.72, 0.75), "hilt": (0.20, 0.15, 0.10), "boot": (0.10, 0.08, 0.08),
        "hood": (0.22, 0.06, 0.08), "armour": (0.45, 0.12, 0.14), "trim": (0.85, 0.65, 0.15),
        "glove": (0.12, 0.10, 0.10), "eye": (1.0, 0.85, 0.1), "metal": (0.45, 0.46, 0.50),
        "spare": (0.5, 0.5, 0.5),
    },
}


# --- rigs -----------------------------------------------------------------------------------------

def _rig(kind):
    """Bones as (name, parent name or None, rest translation from the parent)."""
    s = 1.0 if kind == "ninja" else 1.12
    bones = [
        ("root", None, (0.0, 0.0, 0.0)),
        ("hips", "root", (0.0, 5.0 * s, 0.0)),
        ("spine", "hips", (0.0, 1.2 * s, 0.0)),
        ("chest", "spine", (0.0, 1.4 * s, 0.0)),
        ("neck", "chest", (0.0, 1.3 * s, 0.0)),
        ("head", "neck", (0.0, 0.5 * s, 0.0)),
    ]
    for side, z in (("l", 1.0), ("r", -1.0)):
        bones += [
            ("upper_arm_" + side, "chest", (0.0, 1.1 * s, 1.0 * z * s)),
            ("forearm_" + side, "upper_arm_" + side, (0.0, -1.6 * s, 0.0)),
            ("hand_" + side, "forearm_" + side, (0.0, -1.4 * s, 0.0)),
        ]
    for side, z in (("l", 1.0), ("r", -1.0)):
        bones += [
            ("thigh_" + side, "hips", (0.0, -0.2 * s, 0.5 * z * s)),
            ("shin_" + side, "thigh_" + side, (0.0, -2.3 * s, 0.0)),
            ("foot_" + side, "shin_" + side, (0.0, -2.3 * s, 0.0)),
        ]
    if kind == "ninja":
        bones += [
            ("scarf_1", "neck", (-0.4, 0.2, 0.0)),
            ("scarf_2", "scarf_1", (-1.2, 0.0, 0.0)),
            ("scarf_3", "scarf_2", (-1.2, 0.0, 0.0)),
            ("sword", "chest", (-0.75, 0.4, 0.0)),
        ]
    else:
        bones += [("blade", "hand_r", (0.0, -0.3, 0.0))]
    return bones


def _world_positions(bones):
    index = {name: i for i, (name, _, _) in enumerate(bones)}
    world = []
    for name, parent, offset in bones:
        base = np.zeros(3) if parent is None else world[index[parent]]
        world.append(base + np.asarray(offset))
    return index, world


# --- meshes ---------------------------------------------------------------------------------------

class MeshBuilder:
    """One primitive's vertices: position, normal, texture coordinate, two joints and weights."""

    def __init__(self):
        self.positions, self.normals, self.uvs, self.joints, self.weights, self.indices = [], [], [], [], [], []

    def add_quad(self, corners, normal, cell, influences):
        """corners: four points counter-clockwise seen from the normal's side; influences: per corner
        a list of (joint, weight)."""
        column, row = CELLS[cell]
        # A margin of a pixel of a 128-pixel atlas keeps filtering inside the cell.
        u0, u1 = (column + 0.05) / 4.0, (column + 0.95) / 4.0
        v_top, v_bottom = (row + 0.05) / 4.0, (row + 0.95) / 4.0
        uvs = [(u0, v_bottom), (u1, v_bottom), (u1, v_top), (u0, v_top)]
        base = len(self.positions)
        for corner, uv, influence in zip(corners, uvs, influences):
            self.positions.append(tuple(float(c) for c in corner))
            self.normals.append(tuple(float(c) for c in normal))
            self.uvs.append(uv)
            pairs = sorted(influence, key=lambda p: -p[1])[:2] + [(0, 0.0)] * 2
            self.joints.append((pairs[0][0], pairs[1][0]))
            self.weights.append((pairs[0][1], pairs[1][1]))
        self.indices += [base, base + 1, base + 2, base, base + 2, base + 3]

    def add_prism(self, rings, cells, front_cell=None):
        """A tube of boxes through `rings`: each ring is (centre, half sizes (hx, hz) across its axis,
        the axis (unit vector), influences). The sides facing +x get `front_cell` when given."""
        for ring in (rings[0], rings[-1]):
            pass
        corners = []
        for centre, (hx, hz), axis, influence in rings:
            axis = np.asarray(axis, dtype=float)
            axis /= np.linalg.norm(axis)
            side = np.array([0.0, 0.0, 1.0])
            across = np.cross(axis, side)
            across /= np.linalg.norm(across)
            c = np.asarray(centre, dtype=float)
            corners.append(([c - across * hx - side * hz, c + across * hx - side * hz,
                             c + across * hx + side * hz, c - across * hx + side * hz], influence))
        # Sides between consecutive rings.
        for (lower, inf_lower), (upper, inf_upper) in zip(corners, corners[1:]):
            for k in range(4):
                a, b = lower[k], lower[(k + 1) % 4]
                c, d = upper[(k + 1) % 4], upper[k]
                normal = np.cross(b - a, d - a)
                length = np.linalg.norm(normal)
                normal = normal / length if length > 0 else np.array([0.0, 0.0, 1.0])
                cell = cells
                if front_cell is not None and normal[0] > 0.7:
                    cell = front_cell
                self.add_quad([a, b, c, d], normal, cell, [inf_lower, inf_lower, inf_upper, inf_upper])
        # Caps.
        first, inf_first = corners[0]
        last, inf_last = corners[-1]
        self._cap(list(reversed(first)), cells, inf_first)
        self._cap(last, cells, inf_last)

    def _cap(self, corners, cell, influence):
        normal = np.cross(corners[1] - corners[0], corners[3] - corners[0])
        normal /= np.linalg.norm(normal)
        self.add_quad(corners, normal, cell, [influence] * 4)

    def add_box(self, centre, half, cell, joint, front_cell=None):
        cx, cy, cz = centre
        hx, hy, hz = half
        rings = [((cx, cy - hy, cz), (hx, hz), (0, 1, 0), [(joint, 1.0)]),
                 ((cx, cy + hy, cz), (hx, hz), (0, 1, 0), [(joint, 1.0)])]
        self.add_prism(rings, cell, front_cell)


def _parts(kind, index, world):
    """The character's primitives, each a MeshBuilder."""
    at = lambda name: world[index[name]]  # noqa: E731
    j = index
    parts = []
    s = 1.0 if kind == "ninja" else 1.12
    body_cell = "cloth" if kind == "ninja" else "armour"

    torso = MeshBuilder()
    hips, spine, chest, neck = at("hips"), at("spine"), at("chest"), at("neck")
    torso.add_prism([
        (hips - (0, 0.4 * s, 0), (0.75 * s, 0.65 * s), (0, 1, 0), [(j["hips"], 1.0)]),
        (spine, (0.7 * s, 0.6 * s), (0, 1, 0), [(j["hips"], 0.5), (j["spine"], 0.5)]),
        (chest, (0.8 * s, 0.7 * s), (0, 1, 0), [(j["spine"], 0.5), (j["chest"], 0.5)]),
        (neck, (0.9 * s, 0.75 * s), (0, 1, 0), [(j["chest"], 1.0)]),
    ], body_cell)
    parts.append(("torso", torso))

    belt = MeshBuilder()
    belt.add_box(hips + (0, 0.05, 0), (0.8 * s, 0.2 * s, 0.7 * s), "belt", j["hips"])
    parts.append(("belt", belt))

    head = MeshBuilder()
    head.add_box(at("head") + (0, 0.9 * s, 0), (0.8 * s, 0.9 * s, 0.75 * s),
                 "hood" if kind == "ninja" else "metal", j["head"], front_cell="face")
    parts.append(("head", head))

    for side in ("l", "r"):
        arm = MeshBuilder()
        shoulder, elbow, wrist = at("upper_arm_" + side), at("forearm_" + side), at("hand_" + side)
        arm.add_prism([
            (shoulder, (0.35 * s, 0.35 * s), (0, 1, 0), [(j["upper_arm_" + side], 1.0)]),
            (elbow, (0.3 * s, 0.3 * s), (0, 1, 0),
             [(j["upper_arm_" + side], 0.5), (j["forearm_" + side], 0.5)]),
            (wrist, (0.28 * s, 0.28 * s), (0, 1, 0), [(j["forearm_" + side], 1.0)]),
        ], body_cell)
        parts.append(("arm_" + side, arm))
        hand = MeshBuilder()
        hand.add_box(wrist - (0, 0.35 * s, 0), (0.3 * s, 0.35 * s, 0.3 * s), "glove", j["hand_" + side])
        parts.append(("hand_" + side, hand))

        leg = MeshBuilder()
        hip, knee, ankle = at("thigh_" + side), at("shin_" + side), at("foot_" + side)
        leg.add_prism([
            (hip, (0.45 * s, 0.45 * s), (0, 1, 0), [(j["thigh_" + side], 1.0)]),
            (knee, (0.38 * s, 0.38 * s), (0, 1, 0), [(j["thigh_" + side], 0.5), (j["shin_" + side], 0.5)]),
            (ankle, (0.32 * s, 0.32 * s), (0, 1, 0), [(j["shin_" + side], 1.0)]),
        ], "cloth_dark")
        parts.append(("leg_" + side, leg))
        foot = MeshBuilder()
        foot.add_box(ankle + (0.3 * s, -0.25 * s, 0), (0.6 * s, 0.25 * s, 0.35 * s), "boot", j["foot_" + side])
        parts.append(("foot_" + side, foot))

    if kind == "ninja":
        scarf = MeshBuilder()
        s1, s2, s3 = at("scarf_1"), at("scarf_2"), at("scarf_3")
        tip = s3 + (-1.2, 0.0, 0.0)
        scarf.add_prism([
            (s1, (0.25, 0.12), (-1, 0, 0), [(j["scarf_1"], 1.0)]),
            (s2, (0.25, 0.12), (-1, 0, 0), [(j["scarf_1"], 0.5), (j["scarf_2"], 0.5)]),
            (s3, (0.22, 0.1), (-1, 0, 0), [(j["scarf_2"], 0.5), (j["scarf_3"], 0.5)]),
            (tip, (0.18, 0.08), (-1, 0, 0), [(j["scarf_3"], 1.0)]),
        ], "scarf")
        parts.append(("scarf", scarf))
        sword = MeshBuilder()
        grip = at("sword")
        # Slung across the back, the hilt over the right shoulder.
        sword.add_prism([
            (grip + (0.9, 1.2, 0), (0.12, 0.12), (0.6, 0.8, 0), [(j["sword"], 1.0)]),
            (grip + (0.3, 0.4, 0), (0.12, 0.12), (0.6, 0.8, 0), [(j["sword"], 1.0)]),
        ], "hilt")
        sword.add_prism([
            (grip + (0.3, 0.4, 0), (0.15, 0.05), (0.6, 0.8, 0), [(j["sword"], 1.0)]),
            (grip + (-1.5, -2.0, 0), (0.1, 0.04), (0.6, 0.8, 0), [(j["sword"], 1.0)]),
        ], "blade")
        parts.append(("sword", sword))
    else:
        shoulder_guard = MeshBuilder()
        for side, z in (("l", 1.0), ("r", -1.0)):
            shoulder_guard.add_box(at("upper_arm_" + side) + (0, 0.1, 0.25 * z), (0.55, 0.25, 0.45), "trim",
                                   j["upper_arm_" + side])
        parts.append(("shoulder_guards", shoulder_guard))
        blade = MeshBuilder()
        grip = at("blade")
        blade.add_prism([
            (grip + (0, 0.5, 0), (0.12, 0.12), (1, 0, 0), [(j["blade"], 1.0)]),
            (grip + (0.9, 0.5, 0), (0.12, 0.12), (1, 0, 0), [(j["blade"], 1.0)]),
        ], "hilt")
        blade.add_prism([
            (grip + (0.9, 0.5, 0), (0.16, 0.05), (1, 0, 0), [(j["blade"], 1.0)]),
            (grip + (4.2, 0.5, 0), (0.08, 0.04), (1, 0, 0), [(j["blade"], 1.0)]),
        ], "blade")
        parts.append(("naginata", blade))
    return parts


# --- poses ----------------------------------------------------------------------------------------

def _quat_z(degrees):
    half = math.radians(degrees) / 2.0
    return (0.0, 0.0, math.sin(half), math.cos(half))


def _quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def _quat_x(degrees):
    half = math.radians(degrees) / 2.0
    return (math.sin(half), 0.0, 0.0, math.cos(half))


def _pose(kind, animation, t, duration):
    """Joint angles about z in degrees at time t, the hips' height offset and the whole body's turn.
    A positive angle turns a bone's +y towards -x: it swings a hanging limb forwards (the characters
    face +x), bends a knee the wrong way and an elbow the right way, and leans the back backwards; it
    lets the scarf, which trails along -x, droop."""
    phase = 2.0 * math.pi * t / duration
    angles = {}
    lift = 0.0
    roll = 0.0
    if animation == "run":
        swing = math.sin(phase)
        angles.update({
            "thigh_l": 38 * swing, "thigh_r": -38 * swing,
            "shin_l": -30 - 30 * math.sin(phase - 1.2), "shin_r": -30 - 30 * math.sin(phase + math.pi - 1.2),
            "upper_arm_l": -40 * swing, "upper_arm_r": 40 * swing,
            "forearm_l": 60, "forearm_r": 60, "spine": -10, "chest": -6,
            "scarf_1": 10 + 8 * math.sin(2 * phase), "scarf_2": 12 * math.sin(2 * phase + 1.0),
            "scarf_3": 15 * math.sin(2 * phase + 2.0),
        })
        lift = 0.25 * abs(math.cos(phase))
    elif animation == "thrust":
        flutter = math.sin(phase)
        angles.update({
            "thigh_l": 50, "thigh_r": 20, "shin_l": -70, "shin_r": -40,
            "upper_arm_l": 160 + 6 * flutter, "upper_arm_r": 150 - 6 * flutter,
            "forearm_l": 20, "forearm_r": 25, "spine": -15, "chest": -5, "head": 10,
            "scarf_1": 35 + 15 * math.sin(2 * phase), "scarf_2": 20 * math.sin(2 * phase + 1.0),
            "scarf_3": 25 * math.sin(2 * phase + 2.0),
        })
        lift = 0.2 * flutter
    elif animation == "fall":
        sway = math.sin(phase)
        angles.update({
            "thigh_l": 25 + 8 * sway, "thigh_r": -10 - 8 * sway, "shin_l": -45, "shin_r": -25,
            "upper_arm_l": 110 + 15 * sway, "upper_arm_r": 95 - 15 * sway,
            "forearm_l": 30, "forearm_r": 30, "spine": 5, "head": -8,
            "scarf_1": -35 + 10 * math.sin(2 * phase), "scarf_2": 20 * math.sin(2 * phase + 1.0),
            "scarf_3": 20 * math.sin(2 * phase + 2.0),
        })
    elif animation == "land":
        u = t / duration
        crouch = math.sin(math.pi * u)
        angles.update({
            "thigh_l": 70 * crouch, "thigh_r": 60 * crouch, "shin_l": -110 * crouch, "shin_r": -100 * crouch,
            "upper_arm_l": 50 * crouch, "upper_arm_r": 35 * crouch, "forearm_l": 40, "forearm_r": 40,
            "spine": -25 * crouch, "scarf_1": 30 * crouch,
        })
        lift = -1.4 * crouch
    elif animation == "death":
        u = min(1.0, t / (0.8 * duration))
        ease = u * u * (3 - 2 * u)
        angles.update({
            "spine": 25 * ease, "chest": 20 * ease, "head": 30 * ease,
            "upper_arm_l": 120 * ease, "upper_arm_r": 80 * ease, "forearm_l": 60 * ease,
            "thigh_l": 40 * ease, "thigh_r": 10 * ease, "shin_l": -60 * ease, "shin_r": -30 * ease,
            "scarf_1": 60 * ease, "scarf_2": 20 * ease,
        })
        # Falls over backwards, onto the ground.
        roll = 80 * ease
        lift = -3.8 * ease
    return angles, lift, roll


ANIMATIONS = {
    # name: (duration in seconds, events as (time, text))
    "run": (0.6, [(0.15, "footstep_left"), (0.45, "footstep_right")]),
    "thrust": (0.4, [(0.0, "thrust")]),
    "fall": (0.8, [(0.0, "fall")]),
    "land": (0.3, [(0.0, "land"), (0.3, "land_done")]),
    "death": (1.0, [(0.0, "hit"), (0.8, "down"), (1.0, "death_done")]),
}


# --- glTF -----------------------------------------------------------------------------------------

class _Buffer:
    """The one binary buffer, its views and accessors, packed little-endian and 4-byte aligned."""

    def __init__(self):
        self.data = bytearray()
        self.views, self.accessors = [], []

    def add(self, array, component, kind, target=None, bounds=False):
        array = np.ascontiguousarray(array)
        while len(self.data) % 4:
            self.data.append(0)
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": array.nbytes}
        if target is not None:
            view["target"] = target
        self.data += array.tobytes()
        self.views.append(view)
        accessor = {"bufferView": len(self.views) - 1, "componentType": component,
                    "count": int(array.shape[0]), "type": kind}
        if bounds:
            flat = array.reshape(array.shape[0], -1)
            accessor["min"] = [float(v) for v in flat.min(axis=0)]
            accessor["max"] = [float(v) for v in flat.max(axis=0)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1


FLOAT, USHORT, UINT = 5126, 5123, 5125


def build(kind):
    """The glTF document of a character, as a dict; its one buffer is embedded as a data URI."""
    bones = _rig(kind)
    index, world = _world_positions(bones)
    buffer = _Buffer()

    nodes = []
    for name, parent, offset in bones:
        nodes.append({"name": name, "translation": [float(v) for v in offset]})
    for i, (name, parent, _) in enumerate(bones):
        if parent is not None:
            nodes[index[parent]].setdefault("children", []).append(i)

    primitives = []
    for part_name, part in _parts(kind, index, world):
        attributes = {
            "POSITION": buffer.add(np.array(part.positions, dtype=np.float32), FLOAT, "VEC3", 34962, True),
            "NORMAL": buffer.add(np.array(part.normals, dtype=np.float32), FLOAT, "VEC3", 34962),
            "TEXCOORD_0": buffer.add(np.array(part.uvs, dtype=np.float32), FLOAT, "VEC2", 34962),
            "JOINTS_0": buffer.add(np.array([(a, b, 0, 0) for a, b in part.joints], dtype=np.uint16), USHORT,
                                   "VEC4", 34962),
            "WEIGHTS_0": buffer.add(np.array([(a, b, 0, 0) for a, b in part.weights], dtype=np.float32),
                                    FLOAT, "VEC4", 34962),
        }
        primitives.append({
            "attributes": attributes,
            "indices": buffer.add(np.array(part.indices, dtype=np.uint16), USHORT, "SCALAR", 34963),
            "material": 0,
            "mode": 4,
        })

    inverse_binds = np.zeros((len(bones), 16), dtype=np.float32)
    for i, position in enumerate(world):
        matrix = np.identity(4)
        matrix[:3, 3] = -position
        inverse_binds[i] = matrix.T.reshape(16)  # glTF matrices are column-major
    skin = {"name": kind + "_skin", "joints": list(range(len(bones))), "skeleton": 0,
            "inverseBindMatrices": buffer.add(inverse_binds, FLOAT, "MAT4")}
    body = len(nodes)
    nodes.append({"name": kind + "_body", "mesh": 0, "skin": 0})

    animations = []
    for animation_name, (duration, events) in ANIMATIONS.items():
        count = int(round(duration * ANIMATION_RATE)) + 1
        times = np.array([duration * k / (count - 1) for k in range(count)], dtype=np.float32)
        time_accessor = buffer.add(times.reshape(count, 1), FLOAT, "SCALAR", bounds=True)
        samples = [_pose(kind, animation_name, float(t), duration) for t in times]
        channels, samplers = [], []
        moved = sorted({name for angles, _, _ in samples for name in angles if name in index},
                       key=lambda name: index[name])
        for name in moved:
            rotations = np.array([_quat_z(angles.get(name, 0.0)) for angles, _, _ in samples], dtype=np.float32)
            samplers.append({"input": time_accessor, "output": buffer.add(rotations, FLOAT, "VEC4"),
                             "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": index[name], "path": "rotation"}})
        hips_rest = np.array(bones[index["hips"]][2])
        translations = np.array([hips_rest + (0.0, lift, 0.0) for _, lift, _ in samples], dtype=np.float32)
        samplers.append({"input": time_accessor, "output": buffer.add(translations, FLOAT, "VEC3"),
                         "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": index["hips"], "path": "translation"}})
        rolls = np.array([_quat_z(roll) for _, _, roll in samples], dtype=np.float32)
        samplers.append({"input": time_accessor, "output": buffer.add(rolls, FLOAT, "VEC4"),
                         "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": index["root"], "path": "rotation"}})
        animations.append({
            "name": animation_name, "channels": channels, "samplers": samplers,
            "extras": {"events": [{"time": time, "text": text} for time, text in events]},
        })

    document = {
        "asset": {"version": "2.0", "generator": "game/content/generators/characters.py"},
        "scene": 0,
        "scenes": [{"name": kind, "nodes": [0, body]}],
        "nodes": nodes,
        "meshes": [{"name": kind, "primitives": primitives}],
        "skins": [skin],
        "materials": [{"name": kind, "pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                              "metallicFactor": 0.0}}],
        "textures": [{"name": kind, "source": 0}],
        "images": [{"name": kind, "uri": kind + ".png"}],
        "animations": animations,
        "accessors": buffer.accessors,
        "bufferViews": buffer.views,
        "buffers": [{"byteLength": len(buffer.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buffer.data)).decode()}],
    }
    return document

