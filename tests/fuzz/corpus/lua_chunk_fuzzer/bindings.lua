local v = v2f(1, 2) + v2f(3, 4)
local box = AABB(v2f(10, 20), v2f(0, 0))
local r = Ray(v3f(0, 10, 0), v3f(0, -1, 0)):intersects(Plane(v3f(0, 1, 0), v3f(0, 4, 0)))
return tostring(v) .. tostring(box) .. tostring(r[2]) .. colorf(1, 0, 0, 1).r
