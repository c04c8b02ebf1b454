"""Writes small glTF models for the model tests and evaluates them with numpy.

    rigged_model.py rig FOLDER TIME...     rig.gltf + rig.bin: two joints (hip, knee bent at rest), a
                                           mesh skinned to both, a two-key animation "walk" with an
                                           event; prints what glTF says the pose is at each time
    rigged_model.py decorated FOLDER       decorated.gltf: a billboard model with a texture, an
                                           animation with a visibility and a UV track
    rigged_model.py heavy FOLDER BONES     heavy.gltf: one mesh skinned to BONES joints

The evaluation follows the glTF 2.0 specification on its own: translations interpolate linearly,
rotations by slerp, a node's matrix is T * R * S, a joint's skinning matrix is its global matrix
times its inverse bind matrix, and a skinned vertex is the weighted sum of its joints' matrices
applied to it. Printed lines (matrices row after row, for column vectors):

    world TIME NODE m00 m01 ... m33
    joint TIME NODE m00 m01 ... m33
    skinned TIME VERTEX x y z
"""

import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from gltf_math import Buffer, column_major, quat, sample, trs  # noqa: E402


def rig(folder, times):
    hip_rest = dict(t=(0, 1, 0), r=quat((0, 0, 1), 10))
    knee_rest = dict(t=(0, 1, 0), r=quat((0, 0, 1), 40))
    armature = trs(t=(0.5, 0, 0))
    # The pose the mesh was bound in differs from the rest pose: both joints unbent.
    bind_hip = armature @ trs(t=(0, 1, 0))
    bind_knee = bind_hip @ trs(t=(0, 1, 0))
    inverse_binds = [np.linalg.inv(bind_hip), np.linalg.inv(bind_knee)]

    vertices = [(0.4, 1.0, 0), (0.6, 1.0, 0), (0.4, 2.0, 0), (0.6, 2.0, 0), (0.4, 3.0, 0), (0.6, 3.0, 0)]
    joints = [(0, 0, 0, 0), (0, 1, 0, 0), (0, 1, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0), (1, 0, 0, 0)]
    weights = [(1, 0, 0, 0), (0.75, 0.25, 0, 0), (0.5, 0.5, 0, 0), (0.6, 0.4, 0, 0), (1, 0, 0, 0),
               (1, 0, 0, 0)]
    indices = [0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5]
    uvs = [(0, 0), (1, 0), (0, 0.5), (1, 0.5), (0, 1), (1, 1)]

    hip_times = [0.5, 1.5]
    hip_rotations = [quat((0, 0, 1), 10), quat((1, 0.5, 0.25), -70)]
    hip_translation_times = [0.0, 2.0]
    hip_translations = [(0, 1, 0), (0.5, 1.25, -0.25)]
    knee_times = [0.0, 2.0]
    knee_rotations = [quat((0, 0, 1), 40), quat((0, 0, 1), 130)]

    buffer = Buffer()
    position = buffer.add(vertices, "VEC3")
    texcoord = buffer.add(uvs, "VEC2")
    joint_accessor = buffer.add(joints, "VEC4", 5123, "H")
    weight_accessor = buffer.add(weights, "VEC4")
    index_accessor = buffer.add(indices, "SCALAR", 5123, "H")
    ibm = buffer.add([column_major(m) for m in inverse_binds], "MAT4")
    hip_time_accessor = buffer.add(hip_times, "SCALAR")
    hip_rotation_accessor = buffer.add(hip_rotations, "VEC4")
    hip_translation_time_accessor = buffer.add(hip_translation_times, "SCALAR")
    hip_translation_accessor = buffer.add(hip_translations, "VEC3")
    knee_time_accessor = buffer.add(knee_times, "SCALAR")
    knee_rotation_accessor = buffer.add(knee_rotations, "VEC4")

    gltf = {
        "asset": {"version": "2.0", "generator": "rigged_model.py"},
        "scene": 0,
        "scenes": [{"name": "ninja", "nodes": [0]}],
        "nodes": [
            {"name": "Armature", "translation": [0.5, 0, 0], "children": [1, 3]},
            {"name": "hip", "translation": list(hip_rest["t"]), "rotation": hip_rest["r"], "children": [2]},
            {"name": "knee", "translation": list(knee_rest["t"]), "rotation": knee_rest["r"]},
            {"name": "body", "mesh": 0, "skin": 0},
        ],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": ibm}],
        "meshes": [{"name": "body", "primitives": [{
            "attributes": {"POSITION": position, "TEXCOORD_0": texcoord, "JOINTS_0": joint_accessor,
                           "WEIGHTS_0": weight_accessor},
            "indices": index_accessor, "material": 0}]}],
        "materials": [{"name": "skin", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}],
        "images": [{"uri": "textures/skin.png"}],
        "animations": [{
            "name": "walk",
            "samplers": [
                {"input": hip_time_accessor, "output": hip_rotation_accessor, "interpolation": "LINEAR"},
                {"input": hip_translation_time_accessor, "output": hip_translation_accessor},
                {"input": knee_time_accessor, "output": knee_rotation_accessor, "interpolation": "LINEAR"},
            ],
            "channels": [
                {"sampler": 0, "target": {"node": 1, "path": "rotation"}},
                {"sampler": 1, "target": {"node": 1, "path": "translation"}},
                {"sampler": 2, "target": {"node": 2, "path": "rotation"}},
            ],
            "extras": {"events": [{"time": 1.0, "text": "step"}]},
        }],
        "buffers": [{"uri": "rig.bin", "byteLength": len(buffer.data)}],
        "bufferViews": buffer.views,
        "accessors": buffer.accessors,
    }
    with open(os.path.join(folder, "rig.bin"), "wb") as out:
        out.write(buffer.data)
    with open(os.path.join(folder, "rig.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)

    for t in times:
        hip = trs(t=sample(hip_translation_times, hip_translations, t, False),
                  r=sample(hip_times, hip_rotations, t, True))
        knee = trs(t=knee_rest["t"], r=sample(knee_times, knee_rotations, t, True))
        world = {"Armature": armature, "hip": armature @ hip}
        world["knee"] = world["hip"] @ knee
        joint = [world["hip"] @ inverse_binds[0], world["knee"] @ inverse_binds[1]]
        for name in ("Armature", "hip", "knee"):
            print("world", t, name, " ".join(repr(float(v)) for v in world[name].flatten()))
        for name, m in zip(("hip", "knee"), joint):
            print("joint", t, name, " ".join(repr(float(v)) for v in m.flatten()))
        for v, (p, j, w) in enumerate(zip(vertices, joints, weights)):
            point = np.array([*p, 1.0])
            skinned = sum(w[k] * (joint[j[k]] @ point) for k in range(4) if w[k] > 0)
            print("skinned", t, v, " ".join(repr(float(c)) for c in skinned[:3]))


def decorated(folder):
    buffer = Buffer()
    quad = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
    position = buffer.add(quad, "VEC3")
    texcoord = buffer.add([(0, 0), (1, 0), (0, 1), (1, 1)], "VEC2")
    index = buffer.add([0, 1, 2, 2, 1, 3], "SCALAR", 5123, "H")
    time = buffer.add([0.0, 1.0], "SCALAR")
    turn = buffer.add([quat((0, 0, 1), 0), quat((0, 0, 1), 90)], "VEC4")
    import base64
    uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(buffer.data)).decode()
    gltf = {
        "asset": {"version": "2.0"},
        "scenes": [{"name": "sign", "nodes": [0]}],
        "nodes": [
            {"name": "Root", "children": [1], "extras": {"UserDefinedProperties": "foo=1 billboard = true"}},
            {"name": "Arm", "mesh": 0, "extras": {"UserDefinedProperties": "billboard = true"}},
        ],
        "meshes": [{"name": "panel", "primitives": [{"attributes": {"POSITION": position, "TEXCOORD_0": texcoord},
                                                     "indices": index, "material": 0}]}],
        "materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0, "name": "wood"}],
        "images": [{"uri": "C:\\maps\\wood.tga"}],
        "animations": [{
            "name": "wave",
            "samplers": [{"input": time, "output": turn}],
            "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}],
            "extras": {
                "vectorTracks": [
                    {"name": "Arm_visibility", "times": [0, 1], "values": [1, 0]},
                    {"name": "GrannyRootBone_visibility", "times": [0], "values": [1], "interpolation": "STEP"},
                    {"name": "offsetU", "group": "wood", "times": [0, 1], "values": [0, 0.5]},
                ],
                "textTracks": [{"name": "cues", "entries": [{"time": 0.75, "text": "b"}, {"time": 0.25, "text": "a"}]}],
            },
        }],
        "buffers": [{"uri": uri, "byteLength": len(buffer.data)}],
        "bufferViews": buffer.views,
        "accessors": buffer.accessors,
    }
    with open(os.path.join(folder, "decorated.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)


def heavy(folder, bones):
    buffer = Buffer()
    # A triangle on each bone.
    vertices = [(float(i), float(k == 1), float(k == 2)) for i in range(bones) for k in range(3)]
    position = buffer.add(vertices, "VEC3")
    joints = buffer.add([(i, 0, 0, 0) for i in range(bones) for _ in range(3)], "VEC4", 5123, "H")
    weights = buffer.add([(1, 0, 0, 0)] * (3 * bones), "VEC4")
    ibm = buffer.add([column_major(np.eye(4))] * bones, "MAT4")
    gltf = {
        "asset": {"version": "2.0"},
        "scenes": [{"nodes": [0, bones]}],
        "nodes": [{"name": "bone%d" % i, **({"children": [i + 1]} if i + 1 < bones else {})} for i in range(bones)]
        + [{"name": "skinned", "mesh": 0, "skin": 0}],
        "skins": [{"joints": list(range(bones)), "inverseBindMatrices": ibm}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": position, "JOINTS_0": joints, "WEIGHTS_0": weights}}]}],
        "buffers": [{"uri": "heavy.bin", "byteLength": len(buffer.data)}],
        "bufferViews": buffer.views,
        "accessors": buffer.accessors,
    }
    with open(os.path.join(folder, "heavy.bin"), "wb") as out:
        out.write(buffer.data)
    with open(os.path.join(folder, "heavy.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)


if __name__ == "__main__":
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "rig":
        rig(folder, [float(t) for t in sys.argv[3:]])
    elif mode == "decorated":
        decorated(folder)
    elif mode == "heavy":
        heavy(folder, int(sys.argv[3]))
