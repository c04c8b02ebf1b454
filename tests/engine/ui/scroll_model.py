"""An independent model of a scroll view's content offset, frame by frame, for the scroll tests.

It plays one finger on a view and follows the rules the scroll view states: a held touch drags the
content once it has moved 0.05 screen units (times device pixels per world unit) from where it was
queued, or at once when it lands while the content is still animated; each step of the drag adds a
speed sample (device pixels a second) to a history of the last eight, resists beyond the edges and
moves the content; the release flings, overshoots and bounces along offset animations (curve Fall)
that the content's action sequence runs one after another, each starting in the tick that ends the
one before it. All arithmetic is single precision, as the engine's.

Frames are (kind, x, y): kind "start", "move", "end" or "idle", (x, y) the finger in game units.
`play` returns the offset (ox, oy) after every frame.
"""

import numpy as np

F = np.float32
SLOPE = F(0.00051999994)


class Animation:
    def __init__(self, duration, end):
        self.duration = F(duration)
        self.end = np.array(end, dtype=F)
        self.active = False


def fall(t):
    return F(1) - (F(1) - t) * (F(1) - t)


class Model:
    def __init__(self, view, content, offset=(0, 0), screen=(320, 480), scale=(1, 1), dt=1 / 64,
                 horizontal=True, vertical=True):
        self.w, self.h = F(view[0]), F(view[1])
        self.cw, self.ch = F(content[0]), F(content[1])
        self.o = np.array(offset, dtype=F)
        self.screen = np.array(screen, dtype=F)
        self.scale = np.array(scale, dtype=F)
        self.dt = F(dt)
        self.horizontal, self.vertical = horizontal, vertical
        self.max_x = max(self.cw - self.w, F(0))
        self.max_y = max(self.ch - self.h, F(0))
        self.history = []
        self.animations = []
        self.tracked = False
        self.queued = None
        self.last = None

    # -- the drag

    def moved_far(self, at):
        d = (at - self.queued) / self.screen * self.scale
        return float(np.sqrt(d[0] * d[0] + d[1] * d[1])) > 0.05

    def step(self, kind, at):
        cur, last = at, self.last
        sample = (cur - last) / self.dt * self.scale
        self.history = (self.history + [sample])[-8:]
        avg = np.mean(np.array(self.history, dtype=np.float64), axis=0).astype(F)
        self.animations = []
        ox, oy = self.o
        if kind == 'start':
            oy = self.max_y if oy > self.max_y else (F(0) if oy < 0 else oy)
            ox = F(0) if ox > 0 else (-self.max_x if abs(ox) > self.max_x else ox)
            self.o = np.array([ox, oy], dtype=F)
        elif kind == 'move':
            dx = cur[0] - last[0] if self.horizontal else F(0)
            dy = cur[1] - last[1] if self.vertical else F(0)
            if (oy + dy > self.max_y and dy > 0) or (oy + dy <= self.max_y and oy + dy < 0 and dy < 0):
                dy = dy * min(max(F(0.35) + SLOPE * (abs(avg[1]) - F(1250)), F(0.35)), F(1.0))
            if (ox + dx > 0 and dx > 0) or (ox + dx <= 0 and abs(ox + dx) > self.max_x and dx < 0):
                dx = dx * F(0.35)
            self.o = np.array([ox + dx, oy + dy], dtype=F)
        else:
            self.release(avg)
            self.history = []

    def release(self, avg):
        ox, oy = self.o
        w, h, cw, ch = self.w, self.h, self.cw, self.ch

        def factor(speed, most):
            k = F(1) + (speed - F(1000)) / F(720) if speed >= 1000 else F(0.5) + (speed - F(200)) / F(1600)
            return min(max(k, F(0.5)), F(most))

        outside = fling = False
        ty = oy
        if oy > self.max_y:
            ty, outside = self.max_y, True
        elif oy < 0:
            ty, outside = F(0), True
        elif self.vertical and abs(avg[1]) > 50:
            fling = True
            ty = oy + np.sign(avg[1]) * (h / F(2) * factor(abs(avg[1]), 5.0))
            ty = min(max(ty, -h / F(2)), ch - h / F(2))
        tx = ox
        if ox > 0:
            tx, outside = F(0), True
        elif abs(ox) > self.max_x:
            tx, outside = -self.max_x, True
        elif self.horizontal and abs(avg[0]) > 50:
            fling = True
            tx = ox + np.sign(avg[0]) * (w / F(2) * factor(abs(avg[0]), 3.5))
            tx = min(max(tx, -(cw - w / F(2))), w / F(2))
        if fling:
            cy = self.max_y if ty > self.max_y else (F(0) if ty < 0 else ty)
            cx = F(0) if tx > 0 else (-self.max_x if abs(tx) > self.max_x else tx)
            if ty != cy or tx != cx:
                self.animations = [Animation(0.35, (tx, ty)), Animation(0.25, (cx, cy))]
            else:
                self.animations = [Animation(0.8, (tx, ty))]
        elif outside:
            self.animations = [Animation(0.6, (tx, ty))]

    # -- the content's tick

    def tick(self):
        while self.animations:
            a = self.animations[0]
            if not a.active:
                a.active, a.remaining = True, a.duration
                a.start = self.o.copy()
                a.last = self.o.copy()
            a.remaining = F(a.remaining - self.dt)
            t = F(1) if a.remaining <= 0 else min(max(F(1) - a.remaining / a.duration, F(0)), F(1))
            v = a.end if t >= 1 else a.start + fall(t) * (a.end - a.start)
            self.o = (self.o + (v - a.last)).astype(F)
            a.last = v.astype(F)
            if a.remaining > 0:
                break
            self.animations.pop(0)

    def frame(self, kind, x, y):
        at = np.array([x, y], dtype=F)
        if kind == 'start':
            self.queued = at
            self.last = at
            if self.animations:
                self.tracked = True
                self.step(kind, at)
        elif kind in ('move', 'end'):
            if not self.tracked and kind == 'move' and self.moved_far(at):
                self.tracked = True
            if self.tracked:
                self.step(kind, at)
            if kind == 'end':
                self.tracked = False
            self.last = at
        self.tick()
        return self.o.copy()


def play(frames, **options):
    model = Model(**options)
    return [model.frame(*f) for f in frames]


def printed(frames, **options):
    for o in play(frames, **options):
        print('%.4f %.4f' % (o[0], o[1]))
