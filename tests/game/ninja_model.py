# An independent model of the player's per-step arithmetic and of its landing prediction, in
# single precision as the engine computes them. The tests call its functions and print the results.
import numpy as np

f = np.float32


def drain(juice, dt, steps):
    """The juice each step sees, and what is left after `steps` steps."""
    j, dt = f(juice), f(dt)
    seen = []
    for _ in range(steps):
        seen.append(j)
        if j > 0:
            j = f(j - dt)
    return seen, j


def run_speed(vx, cap, dt, steps):
    """The horizontal speed after each step of a run held down to `cap` (friction-free ground)."""
    v, cap = f(vx), f(cap)
    factor = f(f(1) - f(0.6) * f(dt))
    out = []
    for _ in range(steps):
        if v > cap:
            v = f(factor * v)
        out.append(v)
    return out


def predict(p, v, foot, gravity_y, ground_y=None, steps=60, dt=0.0333333, limit=60.0, lead=0.1, shortest=0.05):
    """Flies the foot point from the body's origin p with velocity v. Returns (landing time or None,
    rays cast for this foot, the velocity the prediction reports). Only steps that start falling
    cast a ray; the ground is the line y = ground_y."""
    dt = f(dt)
    g = np.array([0, gravity_y], dtype=f)
    a = np.array(p, dtype=f) + np.array(foot, dtype=f)
    v = np.array(v, dtype=f)
    t = f(0)
    rays = 0
    for _ in range(steps):
        nv = (v + g * dt).astype(f)
        na = (a + nv * dt).astype(f)
        speed2 = f(nv[0] * nv[0] + nv[1] * nv[1])
        if speed2 > f(limit * limit):
            nv = (nv * f(f(limit) / np.sqrt(speed2))).astype(f)
        if v[1] < 0:
            rays += 1
            if ground_y is not None and a[1] >= ground_y > na[1]:
                fraction = (a[1] - f(ground_y)) / (a[1] - na[1])
                return max(float(t) + float(fraction) * float(dt) - lead, shortest), rays, v
        t = f(t + dt)
        a = na
        v = nv
    return None, rays, v
