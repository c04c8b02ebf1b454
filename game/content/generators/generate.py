#!/usr/bin/env python3
"""Writes the game's generated assets.

    generate.py ASSETS_DIR MODELS_DIR

ASSETS_DIR receives the pictures (texture/...png, and the larger ones at half their size as
low-quality/texture/...png, the variant of the low-quality configuration), the static meshes (mesh/static/...obj) and the
sounds and music (sound/...wav, music/...wav), stored as the package holds them; MODELS_DIR receives
the characters' glTF files (ninja.gltf, enemy.gltf, each beside a copy of its atlas), which the model
tool converts. Files are only replaced when their bytes change, so the build redoes no more than it
must; a file this script no longer writes is removed from both folders.
"""

import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import characters  # noqa: E402
import meshes  # noqa: E402
import sounds  # noqa: E402
import textures  # noqa: E402
from pictures import encode_png  # noqa: E402


class Folder:
    def __init__(self, root):
        self.root = root
        self.written = set()

    def put(self, name, data):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.written.add(os.path.normpath(path))
        if os.path.exists(path):
            with open(path, "rb") as existing:
                if existing.read() == data:
                    return
        with open(path, "wb") as out:
            out.write(data)

    def prune(self):
        for folder, _, files in os.walk(self.root, topdown=False):
            for name in files:
                path = os.path.normpath(os.path.join(folder, name))
                if path not in self.written:
                    os.remove(path)
            if folder != self.root and not os.listdir(folder):
                os.rmdir(folder)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    assets, models = Folder(argv[1]), Folder(argv[2])
    pictures = textures.all_pictures()
    for name, picture in pictures.items():
        assets.put(name + ".png", encode_png(picture))
        # The low-quality configuration (small views) takes the larger pictures at half their size.
        low = textures.half_size(picture)
        if low is not None:
            assets.put("low-quality/" + name + ".png", encode_png(low))
    meshes.write_all(assets.put)
    sounds.write_all(assets.put)
    for kind in ("ninja", "enemy"):
        text = json.dumps(characters.build(kind), indent=1, sort_keys=True) + "\n"
        models.put(kind + ".gltf", text.encode("utf-8"))
        # TinyGLTF looks for the image beside the file; the engine takes the texture by name.
        models.put(kind + ".png", encode_png(pictures["texture/characters/" + kind]))
    assets.prune()
    models.prune()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
