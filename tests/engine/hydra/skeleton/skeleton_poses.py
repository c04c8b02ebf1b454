"""Writes the glTF model of the skeleton tests and works out, with numpy, where its bones stand while a
skeleton component crossfades between its animations.

    skeleton_poses.py write FOLDER
        chain.gltf + chain.bin: a chain of four bones (hip, spine, neck, head) and two looping
        animations, "walk" (1 s) and "run" (0.8 s), each moving three of the bones.
    skeleton_poses.py crossfade MODE FIRST DURATION LAST
        MODE is "fade" or "frozen". "walk" plays from clock 0, looping; after FIRST fixed steps of 1/30 s
        "run" crossfades in over DURATION seconds, looping (with MODE frozen, from the pose frozen at
        that moment instead of from "walk" itself). Prints one line for each step k from FIRST + 1 to
        LAST: k, then x y z of hip, spine, neck and head in model space after k steps.
    skeleton_poses.py attach ANIMATION BONE OX OY OZ STEP...
        ANIMATION plays from clock 0, looping. Prints one line for each STEP k: k, then where the
        point (OX, OY, OZ) of BONE's space stands in model space after k fixed steps of 1/30 s (x y z),
        then the bone's model-space rotation matrix, row after row.

glTF's rules are followed on their own: a node's matrix is T * R * S, its world matrix its parent's
times its own, rotations interpolate by slerp and translations linearly between keys, a bone without a
channel keeps its rest transform. The weights are the crossfade's ease curves: with u the time since the
crossfade over DURATION held to 0..1 and s = 3u^2 - 2u^3, the incoming animation weighs s and the
outgoing one (or the frozen pose) 1 - s. Two poses blend bone by bone: positions by the weighted
average, orientations by the weighted sum (the second turned to the first's half-space), normalized.
The clock is kept as a 32-bit float, advanced by a 32-bit 1/30 each step.
"""

import json
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from gltf_math import quat, sample, trs  # noqa: E402


BONES = ["hip", "spine", "neck", "head"]
# Rest transforms (translation, rotation), each bone the child of the one before.
REST = [
    ((0.0, 0.0, 0.0), quat((0, 0, 1), 0)),
    ((0.0, 1.0, 0.0), quat((0, 0, 1), 5)),
    ((0.0, 1.0, 0.0), quat((0, 0, 1), 0)),
    ((0.0, 0.8, 0.0), quat((0, 0, 1), 0)),
]
# name: (duration, {(bone, path): (times, values)})
ANIMATIONS = {
    "walk": (1.0, {
        ("hip", "translation"): ([0, 0.25, 0.5, 0.75, 1.0],
                                 [(0, 0, 0), (0.2, 0.1, 0), (0.4, 0, 0), (0.2, -0.1, 0), (0, 0, 0)]),
        ("hip", "rotation"): ([0, 0.25, 0.5, 0.75, 1.0],
                              [quat((0, 0, 1), a) for a in (0, 15, 0, -15, 0)]),
        ("spine", "rotation"): ([0, 0.25, 0.5, 0.75, 1.0],
                                [quat((0, 0, 1), a) for a in (10, -20, 30, -10, 10)]),
        ("neck", "rotation"): ([0, 0.25, 0.5, 0.75, 1.0],
                               [quat((0, 1, 1), a) for a in (0, 40, 80, 40, 0)]),
    }),
    "run": (0.8, {
        ("hip", "translation"): ([0, 0.4, 0.8], [(0, 0, 0), (-0.3, 0.2, 0.1), (0, 0, 0)]),
        ("hip", "rotation"): ([0, 0.4, 0.8], [quat((0, 0, 1), a) for a in (0, -40, 0)]),
        ("spine", "rotation"): ([0, 0.4, 0.8], [quat((1, 0, 1), a) for a in (0, 60, 0)]),
        ("head", "rotation"): ([0, 0.4, 0.8], [quat((0, 0, 1), a) for a in (0, 90, 0)]),
    }),
}


def write(folder):
    data = bytearray()
    views = []
    accessors = []

    def add(values, kind):
        offset = len(data)
        flat = [float(v) for row in values for v in (row if isinstance(row, (list, tuple)) else [row])]
        data.extend(struct.pack("<%df" % len(flat), *flat))
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(data) - offset})
        accessor = {"bufferView": len(views) - 1, "componentType": 5126, "count": len(values), "type": kind}
        if kind == "SCALAR":
            accessor["min"] = [min(values)]
            accessor["max"] = [max(values)]
        accessors.append(accessor)
        return len(accessors) - 1

    nodes = []
    for i, name in enumerate(BONES):
        t, r = REST[i]
        node = {"name": name, "translation": list(t), "rotation": list(r)}
        if i + 1 < len(BONES):
            node["children"] = [i + 1]
        nodes.append(node)
    animations = []
    for name, (_, channels) in ANIMATIONS.items():
        samplers = []
        targets = []
        for (bone, path), (times, values) in channels.items():
            samplers.append({"input": add(times, "SCALAR"),
                             "output": add([tuple(v) for v in values], "VEC3" if path == "translation" else "VEC4"),
                             "interpolation": "LINEAR"})
            targets.append({"sampler": len(samplers) - 1, "target": {"node": BONES.index(bone), "path": path}})
        animations.append({"name": name, "samplers": samplers, "channels": targets})
    gltf = {
        "asset": {"version": "2.0", "generator": "skeleton_poses.py"},
        "scene": 0,
        "scenes": [{"name": "chain", "nodes": [0]}],
        "nodes": nodes,
        "animations": animations,
        "buffers": [{"uri": "chain.bin", "byteLength": len(data)}],
        "bufferViews": views,
        "accessors": accessors,
    }
    with open(os.path.join(folder, "chain.bin"), "wb") as out:
        out.write(data)
    with open(os.path.join(folder, "chain.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)


def local_pose(name, t):
    """Each bone's (translation, rotation) in the animation at local time t."""
    _, channels = ANIMATIONS[name]
    pose = []
    for i, bone in enumerate(BONES):
        translation, rotation = np.asarray(REST[i][0], dtype=float), np.asarray(REST[i][1], dtype=float)
        if (bone, "translation") in channels:
            translation = sample(*channels[(bone, "translation")], t, False)
        if (bone, "rotation") in channels:
            rotation = sample(*channels[(bone, "rotation")], t, True)
        pose.append((translation, rotation))
    return pose


def blend(first, second, w_first, w_second):
    pose = []
    for (ta, qa), (tb, qb) in zip(first, second):
        t = (ta * w_first + tb * w_second) / (w_first + w_second)
        side = -1.0 if np.dot(qa, qb) < 0 else 1.0
        q = qa * w_first + qb * w_second * side
        pose.append((t, q / np.linalg.norm(q)))
    return pose


def positions(pose):
    world = np.eye(4)
    out = []
    for t, q in pose:
        world = world @ trs(t, q)
        out.append(world[:3, 3])
    return out


def looped(name, t):
    duration = ANIMATIONS[name][0]
    return float(np.float32(math.fmod(t, duration)))


def crossfade(mode, first, duration, last):
    step = np.float32(1.0 / 30.0)
    clock = np.float32(0.0)
    clocks = [clock]
    for _ in range(last):
        clock = np.float32(clock + step)
        clocks.append(clock)
    start = float(clocks[first])
    frozen = local_pose("walk", looped("walk", start))
    for k in range(first + 1, last + 1):
        c = float(clocks[k])
        u = min(max(np.float32(c - start) / np.float32(duration), 0.0), 1.0)
        s = u * u * (3 - 2 * u)
        outgoing = frozen if mode == "frozen" else local_pose("walk", looped("walk", c))
        incoming = local_pose("run", looped("run", c - start))
        pose = blend(outgoing, incoming, 1 - s, s) if s > 0 else outgoing
        print(k, " ".join("%.7f" % v for p in positions(pose) for v in p))


def attach(name, bone, offset, steps):
    step = np.float32(1.0 / 30.0)
    clock = np.float32(0.0)
    clocks = [clock]
    for _ in range(max(steps)):
        clock = np.float32(clock + step)
        clocks.append(clock)
    index = BONES.index(bone)
    for k in steps:
        world = np.eye(4)
        for t, q in local_pose(name, looped(name, float(clocks[k])))[: index + 1]:
            world = world @ trs(t, q)
        point = world @ np.array([*offset, 1.0])
        print(k, " ".join("%.7f" % v for v in [*point[:3], *world[:3, :3].reshape(9)]))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "crossfade":
        crossfade(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]))
    elif sys.argv[1] == "attach":
        attach(sys.argv[2], sys.argv[3], [float(v) for v in sys.argv[4:7]], [int(v) for v in sys.argv[7:]])
