# The flying boost's springs and path walk, computed independently in single precision with numpy.
# Every step: when not exiting and the boost has passed its anchor, the first path point ahead
# becomes the anchor (its y raised by the height offset) and the springs are chosen (exit, descent or
# climb); then semi-implicit springs move y and z, and the bank follows the vertical speed.
import numpy as np

f = np.float32


def ride(points, height, xs, dts, banking=False, exit_x=None):
    """Per step: (y, z, euler x, euler y, euler z); xs[i] is the boost's x and dts[i] the step."""
    y = z = vy = vz = f(0)
    ax = ay = az = f(0)
    ky = dy = kz = dz = f(0)
    roll_base = f(-0.314)
    out = []
    for x, dt in zip(xs, dts):
        x, dt = f(x), f(dt)
        if x > ax:
            prev_y = f(0)
            for i, p in enumerate(points):
                if f(p[0]) > x:
                    nxt = points[i + 1] if i + 1 < len(points) else (0, 0, 0)
                    ax, ay, az = f(p[0]), f(p[1]) + f(height), f(p[2])
                    if exit_x is not None and f(exit_x) == f(nxt[0]):
                        ky, dy, kz, dz = f(40), f(10), f(40), f(10)
                    elif prev_y > f(p[1]):
                        ky, dy, kz, dz = f(20), f(5), f(10), f(2.5)
                    else:
                        ky, dy, kz, dz = f(10), f(2.5), f(20), f(5)
                    break
                prev_y = f(p[1])
        vy = vy + dt * (ky * (ay - y) - dy * vy)
        vz = vz + dt * (kz * (az - z) - dz * vz)
        y = y + dt * vy
        z = z + dt * vz
        bank = f(0.65) * np.clip(f(0.3) * vy, f(-0.6), f(0.6))
        if banking:
            roll = roll_base + (f(0.2) * vy - roll_base) * f(0.65)
            euler = (f(0), -bank, roll)
        else:
            euler = (bank, f(0), f(0))
        out.append(tuple(float(v) for v in (y, z) + euler))
    return out
