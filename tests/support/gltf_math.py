"""glTF arithmetic for the model tests' independent references: quaternions, node matrices (T * R * S),
animation sampling (translations linearly, rotations by slerp) and a binary buffer of views and accessors
that the test models are written into, each as glTF 2.0 defines it."""

import math
import struct

import numpy as np


def quat(axis, degrees):
    axis = np.asarray(axis, dtype=float)
    axis = axis / np.linalg.norm(axis)
    half = math.radians(degrees) / 2
    return [*(axis * math.sin(half)), math.cos(half)]


def quat_matrix(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def trs(t=(0, 0, 0), r=(0, 0, 0, 1), s=(1, 1, 1)):
    m = np.eye(4)
    m[:3, :3] = quat_matrix(r) @ np.diag(s)
    m[:3, 3] = t
    return m


def slerp(a, b, u):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    d = float(np.dot(a, b))
    if d < 0:
        b, d = -b, -d
    if d > 0.9995:
        q = a + (b - a) * u
    else:
        theta = math.acos(d)
        q = (math.sin((1 - u) * theta) * a + math.sin(u * theta) * b) / math.sin(theta)
    return q / np.linalg.norm(q)


def sample(times, values, t, rotation):
    if t <= times[0]:
        return np.asarray(values[0], dtype=float)
    if t >= times[-1]:
        return np.asarray(values[-1], dtype=float)
    for i in range(len(times) - 1):
        if times[i] <= t < times[i + 1]:
            u = (t - times[i]) / (times[i + 1] - times[i])
            if rotation:
                return slerp(values[i], values[i + 1], u)
            return np.asarray(values[i], dtype=float) * (1 - u) + np.asarray(values[i + 1], dtype=float) * u
    return np.asarray(values[-1], dtype=float)


class Buffer:
    """One binary buffer with views and accessors appended as data is added."""

    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, values, kind, component=5126, fmt="f"):
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        flat = [v for row in values for v in (row if isinstance(row, (list, tuple)) else [row])]
        self.data += struct.pack("<%d%s" % (len(flat), fmt), *flat)
        self.views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset})
        accessor = {"bufferView": len(self.views) - 1, "componentType": component, "count": len(values),
                    "type": kind}
        if component == 5126 and kind in ("SCALAR", "VEC3"):
            width = 1 if kind == "SCALAR" else 3
            rows = [row if isinstance(row, (list, tuple)) else [row] for row in values]
            accessor["min"] = [min(r[i] for r in rows) for i in range(width)]
            accessor["max"] = [max(r[i] for r in rows) for i in range(width)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def column_major(m):
    return [float(m[r, c]) for c in range(4) for r in range(4)]
