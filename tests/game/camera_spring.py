# The camera's spring, computed independently in single precision with numpy: each step pulls the
# velocity toward the goal (the target's position plus the offset) with stiffness k and damping d,
# then moves the camera by the new velocity and adds the base offset's x and y; z is the distance
# plus the base offset's z.
import numpy as np

f = np.float32


def follow(k, d, dt, distance, base, offset, start, targets):
    """Camera positions after each step; `targets` gives the target's (x, y) at every step."""
    k, d, dt = f(k), f(d), f(dt)
    cx, cy = f(start[0]), f(start[1])
    vx, vy = f(0), f(0)
    out = []
    for tx, ty in targets:
        gx = f(tx) + f(offset[0])
        gy = f(ty) + f(offset[1])
        vx = vx + dt * (k * (gx - cx) - d * vx)
        vy = vy + dt * (k * (gy - cy) - d * vy)
        cx = cx + dt * vx + f(base[0])
        cy = cy + dt * vy + f(base[1])
        out.append((float(cx), float(cy), float(f(distance) + f(base[2]))))
    return out
