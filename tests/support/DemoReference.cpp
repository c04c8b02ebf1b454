#include "tests/support/DemoReference.h"

#include <sstream>

#include "tests/support/Python.h"

namespace kr::test {

namespace {

// Runs the demo script outside the engine, in the plain LuaJIT interpreter, as the runner does up to
// its last frame: `place` for every sprite when the scene is built (time 0) and then once a frame, each
// call into one table emptied of the eight fields first, where a field the call leaves out keeps the
// sprite's own last value (a sprite starts at 0, 0, 0, white and opaque); or, when the script gives it,
// `place_sprites` once at each of those times, into one array of eight slots a sprite kept throughout,
// where a slot without a number keeps the sprite's value. Writes the scene's description (the settings
// without the function) and every sprite as {x, y, z, size, r, g, b, a}, as JSON.
constexpr const char* kDescribe = R"lua(
local path, frames, step = arg[1], tonumber(arg[2]), tonumber(arg[3])
local demo = dofile(path)
local function encode(value)
    local kind = type(value)
    if kind == "number" then return string.format("%.17g", value) end
    if kind == "string" then return string.format("%q", value) end
    if kind ~= "table" then return "null" end
    if #value > 0 then
        local items = {}
        for i = 1, #value do items[i] = encode(value[i]) end
        return "[" .. table.concat(items, ",") .. "]"
    end
    local items = {}
    for key, item in pairs(value) do
        if type(item) ~= "function" then items[#items + 1] = string.format("%q", key) .. ":" .. encode(item) end
    end
    return "{" .. table.concat(items, ",") .. "}"
end
local fields = {"x", "y", "z", "size", "r", "g", "b", "a"}
local sprites = {}
for index = 1, demo.sprite_count do sprites[index] = {0, 0, 0, 0, 1, 1, 1, 1} end
local state = {}
local values = {}
for index = 0, demo.sprite_count - 1 do
    for i = 1, 8 do values[index * 8 + i] = sprites[index + 1][i] end
end
local time = 0
for frame = 0, frames do
    if frame > 0 then time = time + step end
    if demo.place_sprites then
        demo.place_sprites(values, demo.sprite_count, time)
        for index = 0, demo.sprite_count - 1 do
            for i = 1, 8 do
                local value = rawget(values, index * 8 + i)
                if type(value) == "number" then sprites[index + 1][i] = value end
            end
        end
    end
    for index = 0, demo.place_sprites and -1 or demo.sprite_count - 1 do
        for _, name in ipairs(fields) do state[name] = nil end
        demo.place(state, index, time)
        for i, name in ipairs(fields) do
            if type(state[name]) == "number" then sprites[index + 1][i] = state[name] end
        end
    end
end
io.write(encode({scene = demo, sprites = sprites}))
)lua";

// Draws the description with numpy as the engine's built-in materials should: the framebuffer starts
// at the backdrop; the hills (opaque, vertex colours interpolated across each triangle) come first,
// then the sky plane (its picture sampled bilinearly, clamped at the edges, tinted by its colour; with
// "pow2" as the storage argument, from the power-of-two storage the texture loader gives a picture of
// other sizes on a device without non-power-of-two textures, "exact" otherwise)
// wherever the hills left the far depth, then the see-through parts in order of z, lowest first,
// blended by their alpha: rails as rectangles `width` pixels across, stars as squares `size` world
// units across (the point-sprite material's size with its default attenuation), sprites as squares of
// their size. Every blend rounds to 8 bits, as the framebuffer does.
// Pixels within a pixel of an edge (within half a line width and a pixel of a rail's end) are left
// out of the comparison: rasterisation rules decide them, not the scene. Prints the pixels compared,
// those off by more than the tolerance, the largest difference, and for each part how many of its
// pixels were compared.
constexpr const char* kExpect = R"py(
import json, subprocess, sys
import numpy as np

description, sky_png, frame_png, storage = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
d = json.load(open(description))
scene, sprites = d['scene'], d['sprites']
W, H = 320, 480
ww, wh = scene['world_width'], scene['world_height']

def rgb(path):
    w, h = map(int, subprocess.run(['identify', '-format', '%w %h', path], capture_output=True,
                                   check=True, text=True).stdout.split())
    raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(np.float64) / 255.0

# Pixel centres in world units, image row 0 at the top.
cols, rows = np.meshgrid(np.arange(W), np.arange(H))
X = (cols + 0.5) * ww / W - ww / 2
Y = (H - 1 - rows + 0.5) * wh / H - wh / 2
px = ww / W  # world units a pixel

image = np.empty((H, W, 3))
image[:] = scene['backdrop']
ambiguous = np.zeros((H, W), bool)
parts = {}

def q(c):
    return np.round(np.clip(c, 0, 1) * 255) / 255

def blend(mask, color, alpha):
    image[mask] = q(color[mask] * alpha + image[mask] * (1 - alpha) if np.ndim(color) == 3
                    else np.asarray(color) * alpha + image[mask] * (1 - alpha))

def square(cx, cy, side):
    dist = np.maximum(np.abs(X - cx), np.abs(Y - cy)) - side / 2
    return dist < 0, np.abs(dist) < px

# Opaque hills.
hills = scene.get('hills')
covered = np.zeros((H, W), bool)
if hills:
    v = np.array(hills['vertices'], float).reshape(-1, 5)
    for t in range(0, len(v), 3):
        (x0, y0), (x1, y1), (x2, y2) = v[t, :2], v[t + 1, :2], v[t + 2, :2]
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        l0 = ((x1 - X) * (y2 - Y) - (x2 - X) * (y1 - Y)) / area
        l1 = ((x2 - X) * (y0 - Y) - (x0 - X) * (y2 - Y)) / area
        l2 = 1 - l0 - l1
        # Distances to the three edges in world units.
        lengths = [np.hypot(x2 - x1, y2 - y1), np.hypot(x0 - x2, y0 - y2), np.hypot(x1 - x0, y1 - y0)]
        dist = np.minimum.reduce([l * abs(area) / n for l, n in zip((l0, l1, l2), lengths)])
        inside = dist >= 0
        color = l0[..., None] * v[t, 2:] + l1[..., None] * v[t + 1, 2:] + l2[..., None] * v[t + 2, 2:]
        image[inside] = q(color[inside])
        covered |= inside
        ambiguous |= np.abs(dist) < px
    parts['hills'] = covered

# The sky plane, behind the hills.
sky = scene.get('sky')
if sky:
    tex = rgb(sky_png)[::-1]  # GL's row 0 is the picture's bottom row
    th, tw = tex.shape[:2]
    u = (X / (ww / 2) + 1) / 2
    v = (Y / (wh / 2) + 1) / 2
    if storage == 'pow2':
        # The picture at the origin of storage enlarged to powers of two, the strips beyond it zero,
        # and its coordinates scaled onto the picture: the last half texel at the right and the top
        # filters towards the zero strip.
        pw, ph = 1 << (tw - 1).bit_length(), 1 << (th - 1).bit_length()
        padded = np.zeros((ph, pw, 3))
        padded[:th, :tw] = tex
        u, v = u * tw / pw, v * th / ph
        tex, th, tw = padded, ph, pw
    def taps(coord, n):
        t = coord * n - 0.5
        i0 = np.floor(t)
        f = t - i0
        return np.clip(i0, 0, n - 1).astype(int), np.clip(i0 + 1, 0, n - 1).astype(int), f
    i0, i1, fx = taps(u, tw)
    j0, j1, fy = taps(v, th)
    fx, fy = fx[..., None], fy[..., None]
    texel = ((tex[j0, i0] * (1 - fx) + tex[j0, i1] * fx) * (1 - fy) +
             (tex[j1, i0] * (1 - fx) + tex[j1, i1] * fx) * fy)
    color = texel * np.array(sky.get('color', [1, 1, 1]))
    open_sky = ~covered
    image[open_sky] = q(color[open_sky])
    parts['sky'] = open_sky

# The see-through parts, lowest z first.
drawn = []
rails = scene.get('rails')
if rails:
    drawn.append((rails.get('z', 0), 'rails', rails))
stars = scene.get('stars')
if stars:
    drawn.append((stars.get('z', 0), 'stars', stars))
for i, s in enumerate(sprites):
    drawn.append((s[2], 'sprite%d' % i, s))
for z, name, part in sorted(drawn, key=lambda p: p[0]):
    if name == 'rails':
        w = rails.get('width', 1) * px
        color = part.get('color', [1, 1, 1, 1])
        mask = np.zeros((H, W), bool)
        for x0, y0, x1, y1 in np.array(part['segments'], float).reshape(-1, 4):
            length = np.hypot(x1 - x0, y1 - y0)
            tx, ty = (x1 - x0) / length, (y1 - y0) / length
            along = (X - x0) * tx + (Y - y0) * ty
            across = np.abs(-(X - x0) * ty + (Y - y0) * tx) - w / 2
            beyond = np.maximum(-along, along - length)
            # Each segment blends on its own: where two cross, the colour goes on twice.
            segment = (across < 0) & (beyond < 0)
            blend(segment, color[:3], color[3])
            mask |= segment
            ambiguous |= ((np.abs(across) < px) & (beyond < w / 2 + px)) | \
                         ((np.abs(beyond) < w / 2 + px) & (across < px))
    elif name == 'stars':
        color = part.get('color', [1, 1, 1, 1])
        mask = np.zeros((H, W), bool)
        for x, y in np.array(part['points'], float).reshape(-1, 2):
            inside, edge = square(x, y, part.get('size', 1))
            blend(inside, color[:3], color[3])
            mask |= inside
            ambiguous |= edge
    else:
        x, y, _, size, r, g, b, a = part
        mask, edge = square(x, y, size)
        ambiguous |= edge
        blend(mask, [r, g, b], a)
    parts[name] = mask

frame = rgb(frame_png)
compared = ~ambiguous
diff = np.abs(np.round(frame * 255) - np.round(image * 255)).max(axis=2)
tolerance = 4
bad = compared & (diff > tolerance)
print('compared', int(compared.sum()), 'mismatched', int(bad.sum()), 'largest', int(diff[compared].max()))
for name, mask in parts.items():
    print(name, int((mask & compared).sum()))
if bad.any():
    r, c = np.argwhere(bad)[0]
    print('first', int(r), int(c), 'frame', (frame[r, c] * 255).round().tolist(), 'expected',
          (image[r, c] * 255).round().tolist(), file=sys.stderr)
)py";

}  // namespace

bool describeDemo(const TempDir& dir, const std::string& script, const std::string& frames,
                  const std::string& step, std::string& error) {
    dir.write("describe.lua", kDescribe);
    const ProcessResult described =
        runCommand(shellQuote(luajitPath()) + " " + shellQuote(dir.file("describe.lua")) + " " +
                   shellQuote(script) + " " + frames + " " + step);
    if (described.exit_code != 0) {
        error = described.output;
        return false;
    }
    dir.write("description.json", described.output);
    return true;
}

DemoFrameReport compareDemoFrame(const TempDir& dir, const std::string& skyPng, const std::string& framePng,
                                 const std::string& storage) {
    DemoFrameReport report;
    dir.write("expect.py", kExpect);
    const ProcessResult compared =
        runCommand(shellQuote(pythonPath()) + " " + shellQuote(dir.file("expect.py")) + " " +
                   shellQuote(dir.file("description.json")) + " " + shellQuote(skyPng) + " " +
                   shellQuote(framePng) + " " + storage + " 2>&1");
    report.output = compared.output;
    if (compared.exit_code != 0) {
        return report;
    }
    report.ran = true;
    std::istringstream in(compared.output);
    std::string word;
    in >> word >> report.compared >> word >> report.mismatched;
    std::string line;
    std::getline(in, line);
    long pixels = 0;
    while (in >> word >> pixels) {
        report.parts.emplace_back(word, pixels);
    }
    return report;
}

}  // namespace kr::test
