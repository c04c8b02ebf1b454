"""A model of the particle kit's rules (engine/serialization/protobuf/pyro.proto), written from the
format's description and computed in closed form, for tests that compare the kit's quads with it.

It reads an effect's protobuf text itself (a small reader of the text format) and models emitters
whose numbers are not random (every Range with max == min, spread 0, point births), which is what
the tests give it. Everything is in the kit's space (y down) except the vertices, which come out with
y negated, as the kit writes them.

    quads(text, emitter, clocks, positions, air, hook, color, tint, basis, samples)

`clocks` are the frames' clocks (float32 as the host steps them, first window from 0), `positions`
the emitter's position at each frame (kit space), `hook` a row-major 3x3 matrix (or None) that turns a
new particle's direction d into normalise(d x M). Returns, for each sample frame index, the quads in
the kit's drawing order: (layer index, [4 corners of (x, y, z)], (r, g, b, a) bytes, [4 uv]).
"""

import math
import re

import numpy as np

_TOKEN = re.compile(r'\s*(?:(#[^\n]*)|("(?:[^"\\]|\\.)*")|([{}:])|([^\s{}:"#]+))')


def parse_text(text):
    """Protobuf text into nested dicts: every field name maps to the list of its values."""
    tokens = []
    position = 0
    while position < len(text):
        match = _TOKEN.match(text, position)
        if not match or match.end() == position:
            if text[position:].strip() == '':
                break
            raise ValueError('cannot read the text at %d' % position)
        position = match.end()
        if match.group(1):
            continue
        tokens.append(match.group(2) or match.group(3) or match.group(4))
    index = 0

    def message(closing):
        nonlocal index
        fields = {}
        while index < len(tokens) and tokens[index] != closing:
            name = tokens[index]
            index += 1
            if tokens[index] == ':':
                index += 1
            if tokens[index] == '{':
                index += 1
                value = message('}')
                index += 1
            else:
                value = scalar(tokens[index])
                index += 1
            fields.setdefault(name, []).append(value)
        return fields

    return message(None)


def scalar(token):
    if token.startswith('"'):
        return bytes(token[1:-1], 'latin-1').decode('unicode_escape')
    if re.fullmatch(r'[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?[fF]?', token):
        return float(token.rstrip('fF'))
    if token in ('true', 'false'):
        return token == 'true'
    return token  # an enum value


def one(fields, name, default=None):
    values = fields.get(name)
    return values[0] if values else default


def vector(fields, name, default):
    value = one(fields, name)
    if value is None:
        return np.array(default, dtype=float)
    return np.array([one(value, 'x', 0.0), one(value, 'y', 0.0), one(value, 'z', 0.0)], dtype=float)


def constant(fields, name, default):
    """A Range that the model can take: min == max (absent max equals min)."""
    value = one(fields, name)
    if value is None:
        return default
    low = one(value, 'min', 0.0)
    high = one(value, 'max', low)
    if low != high:
        raise ValueError('the model takes only constant ranges: %s' % name)
    return low


def keyed(keys, t, default):
    """Linear between keys of life fraction t; the first value before, the last after."""
    if not keys:
        return default
    if t <= keys[0][0]:
        return keys[0][1]
    for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
        if t < t1:
            f = (t - t0) / (t1 - t0)
            return v0 + (v1 - v0) * f
    return keys[-1][1]


def to_byte(value):
    """A channel in 255ths, halves rounded up."""
    if value >= 1.0:
        return 255
    if value > 0.0:
        return int(value * 255.0 + 0.5)
    return 0


def layer_rules(layer):
    emission = one(layer, 'emission', {})
    motion = one(layer, 'motion', {})
    birth = one(layer, 'birth', {})
    if one(birth, 'region', 'REGION_POINT') != 'REGION_POINT' or one(motion, 'spread', 0.0) != 0.0:
        raise ValueError('the model takes only point births without spread')
    direction = vector(motion, 'direction', [0.0, -1.0, 0.0])
    colors = []
    for key in layer.get('color', []):
        c = one(key, 'color', {})
        colors.append((one(key, 't'), np.array([one(c, 'r', 1.0), one(c, 'g', 1.0), one(c, 'b', 1.0),
                                                 one(c, 'a', 1.0)])))
    return {
        'blend': one(layer, 'blend', 'BLEND_ALPHA'),
        'start': one(emission, 'start', 0.0),
        'duration': one(emission, 'duration', 0.0),
        'rate': one(emission, 'rate', 0.0),
        'bursts': [(one(b, 'time'), int(one(b, 'count'))) for b in emission.get('bursts', [])],
        'life': constant(layer, 'life', 1.0),
        'direction': direction / np.linalg.norm(direction),
        'speed': constant(motion, 'speed', 0.0),
        'gravity': vector(motion, 'gravity', [0.0, 0.0, 0.0]),
        'drag': one(motion, 'drag', 0.0),
        'size': [(one(k, 't'), one(k, 'value')) for k in layer.get('size', [])],
        'size_scale': constant(layer, 'size_scale', 1.0),
        'rotation': constant(layer, 'rotation', 0.0),
        'spin': constant(layer, 'spin', 0.0),
        'colors': colors,
    }


def births(rules, clocks):
    """Every birth before the last clock: (frame, order within the frame, birth time). A frame's window
    is [previous clock, clock): its bursts come first, in file order, then its rate births in time."""
    result = []
    last = clocks[-1]

    def frame_of(time):
        previous = 0.0
        for i, clock in enumerate(clocks):
            if previous <= time < clock:
                return i
            previous = clock
        return None

    for order, (time, count) in enumerate(rules['bursts']):
        at = rules['start'] + time
        frame = frame_of(at)
        if frame is not None:
            result += [(frame, (0, order, n), at) for n in range(count)]
    if rules['rate'] > 0.0:
        end = rules['start'] + rules['duration'] if rules['duration'] > 0.0 else math.inf
        k = 0
        while True:
            at = rules['start'] + k / rules['rate']
            if at >= min(end, last):
                break
            result.append((frame_of(at), (1, k, 0), at))
            k += 1
    result.sort(key=lambda b: (b[0], b[1]))
    return result


def state(rules, born, emitter_at, age, air, hook):
    d = rules['direction']
    if hook is not None:
        d = d @ np.array(hook, dtype=float).reshape(3, 3)
        d = d / np.linalg.norm(d)
    v0 = d * rules['speed']
    g = rules['gravity']
    k = rules['drag']
    if k > 0.0:
        target = np.array(air, dtype=float) + g / k
        return emitter_at + target * age + (v0 - target) * (1.0 - math.exp(-k * age)) / k
    return emitter_at + v0 * age + 0.5 * g * age * age


def emitter_position(born, clocks, positions):
    """Where the emitter was at a birth: along the line between the positions of the frame's two ends;
    the first frame starts where it ends."""
    frame = born[0]
    if frame == 0:
        return np.array(positions[0], dtype=float)
    start = np.array(positions[frame - 1], dtype=float)
    end = np.array(positions[frame], dtype=float)
    f = (born[2] - clocks[frame - 1]) / (clocks[frame] - clocks[frame - 1])
    return start + (end - start) * f


def quad(rules, centre_kit, age, color, tint, basis):
    life = rules['life']
    t = min(age / life, 1.0) if life > 0.0 else 1.0
    half = 0.5 * keyed(rules['size'], t, 1.0) * rules['size_scale']
    angle = math.radians(rules['rotation'] + rules['spin'] * age)
    right = np.array(basis[0:3], dtype=float)
    up = np.array(basis[3:6], dtype=float)
    across = (math.cos(angle) * right + math.sin(angle) * up) * half
    upwards = (math.cos(angle) * up - math.sin(angle) * right) * half
    centre = np.array([centre_kit[0], -centre_kit[1], centre_kit[2]])
    corners = [centre + sx * across + sy * upwards for sx, sy in ((-1, 1), (-1, -1), (1, -1), (1, 1))]
    rgba = keyed(rules['colors'], t, np.array([1.0, 1.0, 1.0, 1.0])) * np.array(tint) * np.array(color)
    if rules['blend'] == 'BLEND_PREMULTIPLIED':
        rgba[:3] *= rgba[3]
    uvs = [(0.0, 1.0), (0.0, 0.0), (1.0, 0.0), (1.0, 1.0)]
    return corners, tuple(to_byte(c) for c in rgba), uvs


def quads(text, emitter, clocks, positions, air=(0.0, 0.0, 0.0), hook=None, color=(1, 1, 1, 1),
          tint=(1, 1, 1, 1), basis=(1, 0, 0, 0, 1, 0, 0, 0, 1), samples=None):
    document = parse_text(text)
    chosen = [e for e in document.get('emitters', []) if one(e, 'name') == emitter]
    if len(chosen) != 1:
        raise ValueError('no emitter named %s' % emitter)
    layers = [layer_rules(layer) for layer in chosen[0].get('layers', [])]
    per_layer = [births(rules, clocks) for rules in layers]
    result = {}
    for sample in samples if samples is not None else range(len(clocks)):
        now = clocks[sample]
        drawn = []
        for index, rules in enumerate(layers):
            for born in per_layer[index]:
                if born[2] >= now:
                    continue
                age = now - born[2]
                if not age < rules['life']:
                    continue
                centre = state(rules, born, emitter_position(born, clocks, positions), age, air, hook)
                corners, rgba, uvs = quad(rules, centre, age, color, tint, basis)
                drawn.append((index, corners, rgba, uvs))
        result[sample] = drawn
    return result


def closest_event(text, emitter, clocks, samples):
    """The smallest distance of any birth or death from a sample's clock, and of any birth from a
    frame's end: the tests keep their fixtures clear of ties that rounding could break."""
    document = parse_text(text)
    chosen = [e for e in document.get('emitters', []) if one(e, 'name') == emitter][0]
    closest = math.inf
    for layer in chosen.get('layers', []):
        rules = layer_rules(layer)
        for born in births(rules, clocks):
            closest = min(closest, min(abs(born[2] - c) for c in clocks))
            for sample in samples:
                closest = min(closest, abs(clocks[sample] - born[2] - rules['life']))
    return closest


def print_quads(result):
    """One line a quad: sample, layer, 12 coordinates, 4 colour bytes, 8 texture coordinates."""
    for sample in sorted(result):
        print('sample %d %d' % (sample, len(result[sample])))
        for layer, corners, rgba, uvs in result[sample]:
            values = [c for corner in corners for c in corner]
            print('%d %s %s %s' % (layer, ' '.join('%.9g' % v for v in values),
                                   ' '.join(str(b) for b in rgba),
                                   ' '.join('%g %g' % uv for uv in uvs)))
