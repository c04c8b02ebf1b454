"""Writes the glTF models of the model drawing tests and draws what glTF says they look like, with numpy.

    posed_models.py write FOLDER
        figure.gltf + figure.bin: a strip skinned to two joints (hip, knee) whose rest pose differs from
        the pose it was bound in, and an animation "bend" of two keys (0 s and 2 s);
        props.gltf + props.bin: three unskinned meshes (a crate, a pole, a flag) under one root;
        scene.gltf: the figure and the props as two static models, in one file over both buffers.
    posed_models.py vertices GLTF MESH
        The vertices of the glTF's mesh MESH as the engine's default skeleton layout holds them, one line
        each: x y z u v, then joint and weight of each influence (weights scaled to sum to one), with v
        turned upside down as the engine's pictures start at the bottom row; then one line of indices.
    posed_models.py compare MODEL TIME FRAME WIDTH HEIGHT SCALE R G B CLEAR_R CLEAR_G CLEAR_B
        MODEL is figure, props or scene (both), TIME "rest" or seconds into "bend". FRAME holds WIDTH x HEIGHT RGBA
        pixels, the bottom row first, drawn with positions x, y mapped to SCALE x, SCALE y in clip space
        and the meshes in the colour R G B (0 to 1) over CLEAR. Prints
            compared N mismatched M covered C
        where N pixels lay clear of every silhouette edge (one pixel or more), M of them differ by more
        than 4 in a channel and C of the compared ones are covered by a mesh.

glTF's rules are followed on their own: a node's matrix is T * R * S, its world matrix its parents' times
its own, rotations interpolate by slerp and translations linearly, a joint's skinning matrix is its world
matrix times its inverse bind matrix, a skinned vertex the weighted sum of its joints' matrices applied to
it; an unskinned mesh is drawn at its node's world matrix. Triangles are counter-clockwise.
"""

import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from gltf_math import Buffer, column_major, quat, sample, trs  # noqa: E402


def grid(columns, rows):
    """Vertices of a strip, row after row, and its counter-clockwise triangles."""
    vertices = [(x, y, 0.0) for y in rows for x in columns]
    n = len(columns)
    indices = []
    for r in range(len(rows) - 1):
        for c in range(n - 1):
            a, b = r * n + c, r * n + c + 1
            d, e = a + n, b + n
            indices += [a, b, e, a, e, d]
    return vertices, indices


# ---- the figure ----

ARMATURE = dict(t=(0.0, -1.5, 0.0))
HIP_REST = dict(t=(0.0, 0.0, 0.0), r=quat((0, 0, 1), 10))
KNEE_REST = dict(t=(0.0, 1.5, 0.0), r=quat((0, 0, 1), 20))
HIP_ROTATION = ([0.0, 2.0], [quat((0, 0, 1), 10), quat((0, 0, 1), -30)])
HIP_TRANSLATION = ([0.0, 2.0], [(0.0, 0.0, 0.0), (0.4, 0.2, 0.0)])
KNEE_ROTATION = ([0.0, 2.0], [quat((0, 0, 1), 20), quat((0, 0, 1), 100)])
FIGURE_COLUMNS = [-0.4, 0.0, 0.4]
FIGURE_ROWS = [-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5]


def knee_weight(y):
    """The knee's share of a vertex at height y of the bind pose (world units)."""
    return {-1.5: 0.0, -1.0: 0.0, -0.5: 0.25, 0.0: 0.5, 0.5: 0.75, 1.0: 1.0, 1.5: 1.0}[y]


def figure_bind():
    armature = trs(t=ARMATURE["t"])
    # Bound with both joints unbent: the hip at the armature, the knee 1.5 above it.
    return [armature, armature @ trs(t=(0.0, 1.5, 0.0))]


def write_figure(folder):
    vertices, indices = grid(FIGURE_COLUMNS, FIGURE_ROWS)
    joints = [(0, 1, 0, 0)] * len(vertices)
    weights = [(1 - knee_weight(v[1]), knee_weight(v[1]), 0, 0) for v in vertices]
    buffer = Buffer()
    position = buffer.add(vertices, "VEC3")
    texcoord = buffer.add([((v[0] + 0.4) / 0.8, (v[1] + 1.5) / 3.0) for v in vertices], "VEC2")
    joint_accessor = buffer.add(joints, "VEC4", 5123, "H")
    weight_accessor = buffer.add(weights, "VEC4")
    index_accessor = buffer.add(indices, "SCALAR", 5123, "H")
    ibm = buffer.add([column_major(np.linalg.inv(m)) for m in figure_bind()], "MAT4")
    hip_times = buffer.add(HIP_ROTATION[0], "SCALAR")
    hip_rotations = buffer.add(HIP_ROTATION[1], "VEC4")
    hip_translation_times = buffer.add(HIP_TRANSLATION[0], "SCALAR")
    hip_translations = buffer.add(HIP_TRANSLATION[1], "VEC3")
    knee_times = buffer.add(KNEE_ROTATION[0], "SCALAR")
    knee_rotations = buffer.add(KNEE_ROTATION[1], "VEC4")
    gltf = {
        "asset": {"version": "2.0", "generator": "posed_models.py"},
        "scene": 0,
        "scenes": [{"name": "figure", "nodes": [0]}],
        "nodes": [
            {"name": "Armature", "translation": list(ARMATURE["t"]), "children": [1, 3]},
            {"name": "hip", "translation": list(HIP_REST["t"]), "rotation": HIP_REST["r"], "children": [2]},
            {"name": "knee", "translation": list(KNEE_REST["t"]), "rotation": KNEE_REST["r"]},
            {"name": "body", "mesh": 0, "skin": 0},
        ],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": ibm}],
        "meshes": [{"name": "body", "primitives": [{
            "attributes": {"POSITION": position, "TEXCOORD_0": texcoord, "JOINTS_0": joint_accessor,
                           "WEIGHTS_0": weight_accessor},
            "indices": index_accessor}]}],
        "animations": [{
            "name": "bend",
            "samplers": [
                {"input": hip_times, "output": hip_rotations, "interpolation": "LINEAR"},
                {"input": hip_translation_times, "output": hip_translations, "interpolation": "LINEAR"},
                {"input": knee_times, "output": knee_rotations, "interpolation": "LINEAR"},
            ],
            "channels": [
                {"sampler": 0, "target": {"node": 1, "path": "rotation"}},
                {"sampler": 1, "target": {"node": 1, "path": "translation"}},
                {"sampler": 2, "target": {"node": 2, "path": "rotation"}},
            ],
        }],
        "buffers": [{"uri": "figure.bin", "byteLength": len(buffer.data)}],
        "bufferViews": buffer.views,
        "accessors": buffer.accessors,
    }
    with open(os.path.join(folder, "figure.bin"), "wb") as out:
        out.write(buffer.data)
    with open(os.path.join(folder, "figure.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)


def figure_triangles(time):
    if time is None:
        hip_r, hip_t, knee_r = HIP_REST["r"], HIP_REST["t"], KNEE_REST["r"]
    else:
        hip_r = sample(*HIP_ROTATION, time, True)
        hip_t = sample(*HIP_TRANSLATION, time, False)
        knee_r = sample(*KNEE_ROTATION, time, True)
    armature = trs(t=ARMATURE["t"])
    hip = armature @ trs(t=hip_t, r=hip_r)
    knee = hip @ trs(t=KNEE_REST["t"], r=knee_r)
    inverse = [np.linalg.inv(m) for m in figure_bind()]
    joint = [hip @ inverse[0], knee @ inverse[1]]
    vertices, indices = grid(FIGURE_COLUMNS, FIGURE_ROWS)
    skinned = []
    for v in vertices:
        p = np.array([*v, 1.0])
        w = knee_weight(v[1])
        skinned.append(((1 - w) * (joint[0] @ p) + w * (joint[1] @ p))[:3])
    return [(skinned[indices[i]], skinned[indices[i + 1]], skinned[indices[i + 2]])
            for i in range(0, len(indices), 3)]


# ---- the props ----

def props_parts():
    """Name, node transform and (vertices, indices) of each prop, in node order."""
    crate = grid([-0.5, 0.0, 0.5], [-0.5, 0.0, 0.5])
    pole = grid([-0.15, 0.15], [-1.0, 0.0, 1.0])
    flag = ([(0.0, 0.0, 0.0), (0.8, 0.3, 0.0), (0.0, 0.6, 0.0)], [0, 1, 2])
    return [
        ("crate", dict(t=(-1.2, -0.9, 0.0), r=quat((0, 0, 1), 15)), crate),
        ("pole", dict(t=(0.1, 0.2, 0.0)), pole),
        ("flag", dict(t=(0.9, 0.7, 0.0), r=quat((0, 0, 1), -20), s=(1.2, 1.0, 1.0)), flag),
    ]


ROOT = dict(t=(0.0, 0.1, 0.0))


def write_props(folder):
    buffer = Buffer()
    meshes = []
    nodes = [{"name": "Root", "translation": list(ROOT["t"]), "children": [1, 2, 3]}]
    for name, placement, (vertices, indices) in props_parts():
        position = buffer.add(vertices, "VEC3")
        texcoord = buffer.add([(v[0], v[1]) for v in vertices], "VEC2")
        index = buffer.add(indices, "SCALAR", 5123, "H")
        meshes.append({"name": name, "primitives": [{"attributes": {"POSITION": position, "TEXCOORD_0": texcoord},
                                                     "indices": index, "material": 0}]})
        node = {"name": name, "mesh": len(meshes) - 1, "translation": list(placement["t"])}
        if "r" in placement:
            node["rotation"] = placement["r"]
        if "s" in placement:
            node["scale"] = list(placement["s"])
        nodes.append(node)
    gltf = {
        "asset": {"version": "2.0", "generator": "posed_models.py"},
        "scene": 0,
        "scenes": [{"name": "props", "nodes": [0]}],
        "nodes": nodes,
        "meshes": meshes,
        "materials": [{"name": "paint"}],
        "buffers": [{"uri": "props.bin", "byteLength": len(buffer.data)}],
        "bufferViews": buffer.views,
        "accessors": buffer.accessors,
    }
    with open(os.path.join(folder, "props.bin"), "wb") as out:
        out.write(buffer.data)
    with open(os.path.join(folder, "props.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)


def props_triangles():
    root = trs(**ROOT)
    triangles = []
    for _, placement, (vertices, indices) in props_parts():
        world = root @ trs(**placement)
        placed = [(world @ np.array([*v, 1.0]))[:3] for v in vertices]
        triangles += [(placed[indices[i]], placed[indices[i + 1]], placed[indices[i + 2]])
                      for i in range(0, len(indices), 3)]
    return triangles


# ---- a scene of both ----

def write_scene(folder):
    """scene.gltf: the figure (animated) and the props as two static models, one the crate and the
    pole under the props' root, the other the flag under a root of the same placement, each a scene
    of its own; the buffers are the figure's and the props' files (written first)."""
    with open(os.path.join(folder, "figure.gltf")) as data:
        figure = json.load(data)
    with open(os.path.join(folder, "props.gltf")) as data:
        props = json.load(data)
    nodes, views, accessors = len(figure["nodes"]), len(figure["bufferViews"]), len(figure["accessors"])
    meshes = len(figure["meshes"])
    for view in props["bufferViews"]:
        view["buffer"] = 1
    for accessor in props["accessors"]:
        accessor["bufferView"] += views
    for mesh in props["meshes"]:
        for primitive in mesh["primitives"]:
            primitive["attributes"] = {k: v + accessors for k, v in primitive["attributes"].items()}
            primitive["indices"] += accessors
    prop_nodes = props["nodes"]
    for node in prop_nodes:
        if "mesh" in node:
            node["mesh"] += meshes
    root, crate, pole, flag = prop_nodes
    root["children"] = [nodes + 1, nodes + 2]
    flag_root = {"name": "FlagRoot", "translation": list(ROOT["t"]), "children": [nodes + 3]}
    scene = dict(figure)
    scene["nodes"] = figure["nodes"] + prop_nodes + [flag_root]
    scene["meshes"] = figure["meshes"] + props["meshes"]
    scene["materials"] = props["materials"]
    scene["scenes"] = [{"name": "figure", "nodes": [0]}, {"name": "props", "nodes": [nodes]},
                       {"name": "flag", "nodes": [nodes + 4]}]
    scene["buffers"] = figure["buffers"] + props["buffers"]
    scene["bufferViews"] = figure["bufferViews"] + props["bufferViews"]
    scene["accessors"] = figure["accessors"] + props["accessors"]
    with open(os.path.join(folder, "scene.gltf"), "w") as out:
        json.dump(scene, out, indent=1)


# ---- drawing ----

def coverage(triangles, width, height, scale):
    """Whether each pixel centre (bottom row first) lies in a triangle, and whether every point within
    one pixel of it agrees."""
    ys, xs = np.mgrid[0:height, 0:width] + 0.5
    offsets = [(0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)] + [(a * 0.7072, b * 0.7072) for a in (-1, 1) for b in (-1, 1)]
    results = []
    for dx, dy in offsets:
        px, py = xs + dx, ys + dy
        inside = np.zeros((height, width), bool)
        for a, b, c in triangles:
            corners = [((p[0] * scale + 1) / 2 * width, (p[1] * scale + 1) / 2 * height) for p in (a, b, c)]
            (x0, y0), (x1, y1), (x2, y2) = corners
            area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
            assert area > 0, "every triangle is counter-clockwise"
            e0 = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)
            e1 = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1)
            e2 = (x0 - x2) * (py - y2) - (y0 - y2) * (px - x2)
            inside |= (e0 >= 0) & (e1 >= 0) & (e2 >= 0)
        results.append(inside)
    centre = results[0]
    certain = np.logical_and.reduce([r == centre for r in results])
    return centre, certain


def compare(model, time, frame, width, height, scale, color, clear):
    if model == "scene":
        triangles = figure_triangles(time) + props_triangles()
    else:
        triangles = figure_triangles(time) if model == "figure" else props_triangles()
    covered, certain = coverage(triangles, width, height, scale)
    image = np.where(covered[..., None], np.asarray(color), np.asarray(clear))
    with open(frame, "rb") as data:
        pixels = np.frombuffer(data.read(), np.uint8).reshape(height, width, 4)[..., :3].astype(int)
    diff = np.abs(pixels - np.rint(image * 255)).max(axis=2)
    bad = certain & (diff > 4)
    print("compared", int(certain.sum()), "mismatched", int(bad.sum()), "covered", int((certain & covered).sum()))
    if bad.any():
        r, c = np.argwhere(bad)[0]
        print("first", int(r), int(c), "frame", pixels[r, c].tolist(), "expected",
              np.rint(image[r, c] * 255).tolist(), file=sys.stderr)


def read_accessor(gltf, blob, index):
    accessor = gltf["accessors"][index]
    view = gltf["bufferViews"][accessor["bufferView"]]
    width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[accessor["type"]]
    dtype = {5126: "<f4", 5123: "<u2", 5125: "<u4", 5121: "u1"}[accessor["componentType"]]
    start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
    count = accessor["count"] * width
    values = np.frombuffer(blob, dtype, count, start)
    return values.reshape(accessor["count"], width)


def print_vertices(path, mesh):
    with open(path) as source:
        gltf = json.load(source)
    with open(os.path.join(os.path.dirname(path), gltf["buffers"][0]["uri"]), "rb") as data:
        blob = data.read()
    primitive = gltf["meshes"][mesh]["primitives"][0]
    attributes = primitive["attributes"]
    positions = read_accessor(gltf, blob, attributes["POSITION"])
    uvs = read_accessor(gltf, blob, attributes["TEXCOORD_0"])
    joints = read_accessor(gltf, blob, attributes["JOINTS_0"]) if "JOINTS_0" in attributes else None
    weights = read_accessor(gltf, blob, attributes["WEIGHTS_0"]) if "WEIGHTS_0" in attributes else None
    for v in range(len(positions)):
        fields = [*positions[v], uvs[v][0], 1 - uvs[v][1]]
        if weights is not None:
            order = np.argsort(-weights[v], kind="stable")[:2]
            kept = weights[v][order] / weights[v][order].sum()
            for k in range(2):
                fields += [int(joints[v][order[k]]), kept[k]]
        print(" ".join(repr(float(f)) for f in fields))
    print(" ".join(str(int(i)) for i in read_accessor(gltf, blob, primitive["indices"]).flatten()))


if __name__ == "__main__":
    if sys.argv[1] == "vertices":
        print_vertices(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "write":
        write_figure(sys.argv[2])
        write_props(sys.argv[2])
        write_scene(sys.argv[2])
    elif sys.argv[1] == "compare":
        model, when, frame = sys.argv[2], sys.argv[3], sys.argv[4]
        width, height = int(sys.argv[5]), int(sys.argv[6])
        scale = float(sys.argv[7])
        rgb = [float(v) for v in sys.argv[8:11]]
        clear_rgb = [float(v) for v in sys.argv[11:14]]
        compare(model, None if when == "rest" else float(when), frame, width, height, scale, rgb, clear_rgb)
