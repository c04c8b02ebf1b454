"""What the game's content files hold, read without the engine, for GameContentTest.

    content_reference.py obj FILE        the mesh the OBJ text describes, in the engine's vertex layout
    content_reference.py gltf FILE       a glTF model's bones, meshes and animations
    content_reference.py wav FILE        a WAV file's format and samples
    content_reference.py png FILE        a picture as ImageMagick decodes it
    content_reference.py halved A,B      how far picture B is from picture A at half its size
    content_reference.py strings FILE    a strings file's texts as code points

Each prints one JSON value.
"""

import json
import struct
import subprocess
import sys
import wave


def obj(path):
    """Distinct vertices (by value: position, normal, texture coordinate) in the order first used,
    polygons fanned from their first corner; each vertex as 8 float32 values (position, normal, u, v)
    in hexadecimal."""
    positions, uvs, normals = [], [], []
    vertices, order, indices = {}, [], []
    for line in open(path, encoding="ascii"):
        parts = line.split("#")[0].split()
        if not parts:
            continue
        if parts[0] == "v":
            positions.append(tuple(float(p) for p in parts[1:4]))
        elif parts[0] == "vt":
            uvs.append((float(parts[1]), float(parts[2]) if len(parts) > 2 else 0.0))
        elif parts[0] == "vn":
            normals.append(tuple(float(p) for p in parts[1:4]))
        elif parts[0] == "f":
            corners = []
            for corner in parts[1:]:
                fields = (corner.split("/") + ["", ""])[:3]
                position = positions[int(fields[0]) - 1]
                uv = uvs[int(fields[1]) - 1] if fields[1] else (0.0, 0.0)
                normal = normals[int(fields[2]) - 1] if fields[2] else (0.0, 0.0, 0.0)
                key = struct.pack("<8f", *(position + normal + uv))
                if key not in vertices:
                    vertices[key] = len(order)
                    order.append(key)
                corners.append(vertices[key])
            for k in range(1, len(corners) - 1):
                indices += [corners[0], corners[k], corners[k + 1]]
    values = [struct.unpack("<8f", key) for key in order]
    return {"vertices": [key.hex() for key in order], "indices": indices,
            "min": [min(v[c] for v in values) for c in range(3)],
            "max": [max(v[c] for v in values) for c in range(3)]}


def gltf(path):
    document = json.load(open(path, encoding="utf-8"))
    nodes = document["nodes"]
    bones = []

    def local(node):
        x, y, z, w = node.get("rotation", [0.0, 0.0, 0.0, 1.0])
        rotation = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                    [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                    [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
        scale = node.get("scale", [1.0, 1.0, 1.0])
        translation = node.get("translation", [0.0, 0.0, 0.0])
        return [[rotation[r][c] * scale[c] for c in range(3)] + [translation[r]] for r in range(3)] + \
            [[0.0, 0.0, 0.0, 1.0]]

    def product(a, b):
        return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]

    def visit(index, parent, parent_world):
        world = product(parent_world, local(nodes[index]))
        # Column vectors here; the row "world" lists the matrix for row vectors, as the model kit keeps it.
        bones.append({"name": nodes[index]["name"], "parent": parent,
                      "world": [world[c][r] for r in range(4) for c in range(4)]})
        me = len(bones) - 1
        for child in nodes[index].get("children", []):
            visit(child, me, world)

    identity = [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]
    for root in document["scenes"][document.get("scene", 0)]["nodes"]:
        visit(root, -1, identity)
    accessors = document["accessors"]
    animations = []
    for animation in document["animations"]:
        duration = max(accessors[s["input"]]["max"][0] for s in animation["samplers"])
        events = animation.get("extras", {}).get("events", [])
        animations.append({"name": animation["name"], "duration": duration,
                           "events": [[e["time"], e["text"]] for e in events]})
    buffer = document["buffers"][0]["uri"]
    import base64
    data = base64.b64decode(buffer.split(",", 1)[1])
    meshes = []
    for primitive in document["meshes"][0]["primitives"]:
        joints = accessors[primitive["attributes"]["JOINTS_0"]]
        weights = accessors[primitive["attributes"]["WEIGHTS_0"]]
        jview = document["bufferViews"][joints["bufferView"]]
        wview = document["bufferViews"][weights["bufferView"]]
        used = set()
        for k in range(joints["count"]):
            j = struct.unpack_from("<4H", data, jview["byteOffset"] + 8 * k)
            w = struct.unpack_from("<4f", data, wview["byteOffset"] + 16 * k)
            used.update(joint for joint, weight in zip(j, w) if weight > 0)
        joint_names = [nodes[document["skins"][0]["joints"][j]]["name"] for j in sorted(used)]
        meshes.append({"vertices": accessors[primitive["attributes"]["POSITION"]]["count"],
                       "joints": joint_names})
    return {"bones": bones, "animations": animations, "meshes": meshes}


def wav(path):
    with wave.open(path, "rb") as source:
        frames = source.readframes(source.getnframes())
        return {"rate": source.getframerate(), "channels": source.getnchannels(),
                "width": source.getsampwidth(), "frames": source.getnframes(), "samples": frames.hex()}


def png(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True).stdout.split()
    pixels = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    return {"width": int(size[0]), "height": int(size[1]), "rgba": pixels.hex()}


def halved(paths):
    """How far a picture (the second file) is from the 2 x 2 means of another (the first): its size
    and the largest difference of a channel, in 0..255."""
    full, low = (png(path) for path in paths.split(","))
    import numpy as np
    a = np.frombuffer(bytes.fromhex(full["rgba"]), dtype=np.uint8).reshape(full["height"], full["width"], 4)
    b = np.frombuffer(bytes.fromhex(low["rgba"]), dtype=np.uint8).reshape(low["height"], low["width"], 4)
    result = {"width": low["width"], "height": low["height"], "difference": None}
    if b.shape[0] * 2 == a.shape[0] and b.shape[1] * 2 == a.shape[1]:
        means = a.astype(float).reshape(b.shape[0], 2, b.shape[1], 2, 4).mean(axis=(1, 3))
        result["difference"] = float(np.abs(means - b).max())
    return result


def strings(path):
    table = json.load(open(path, encoding="utf-8"))
    return {key: [ord(c) for c in text] for key, text in sorted(table.items())}


if __name__ == "__main__":
    kinds = {"obj": obj, "gltf": gltf, "wav": wav, "png": png, "halved": halved, "strings": strings}
    print(json.dumps(kinds[sys.argv[1]](sys.argv[2])))
