-- The runner's demo scene: a night run. A sky plane with a gradient picture, hills drawn as one
-- mesh, the track's rails as lines, stars as point sprites, and a ring of sprites that turns and
-- breathes.
-- The runner reads this table once and builds the scene from it, then calls `place_sprites` once a
-- frame; it writes every sprite's location, depth, size and colour into the one array it is given,
-- eight numbers a sprite (x, y, z, size, r, g, b, a). Coordinates are world units with the origin at
-- the centre of the view, y upwards; the see-through parts (rails, stars, sprites) are drawn in order
-- of their z, lowest first, all in front of the hills (z 0).

local demo = {
    title = "ring",
    sprite_count = 12,
    world_width = 320,
    world_height = 480,
    backdrop = {0.02, 0.03, 0.12},   -- the clear colour, hidden behind the sky

    -- Stretched over the whole view, behind everything else; its colour tints the picture.
    sky = {texture = "assets://sky.png", color = {1, 1, 1}},

    -- Triangles of three vertices each, a vertex as x, y, r, g, b.
    hills = {
        z = 0,
        vertices = {
            -160, -240, 0.10, 0.22, 0.12,   160, -240, 0.10, 0.22, 0.12,   160, -150, 0.20, 0.45, 0.25,
            -160, -240, 0.10, 0.22, 0.12,   160, -150, 0.20, 0.45, 0.25,  -160, -150, 0.20, 0.45, 0.25,
            -160, -150, 0.20, 0.45, 0.25,   -40, -150, 0.20, 0.45, 0.25,  -100, -100, 0.35, 0.60, 0.30,
              20, -150, 0.20, 0.45, 0.25,   160, -150, 0.20, 0.45, 0.25,   100,  -80, 0.40, 0.65, 0.35,
        },
    },

    -- Segments as x0, y0, x1, y1, `width` pixels wide.
    rails = {
        z = -3,
        width = 4,
        color = {0.85, 0.80, 0.60, 0.9},
        segments = {
            -200, -180.5, 200, -180.5,
            -200, -220.5, 200, -220.5,
            -60.5, -260, -60.5, -195,
            60.5, -260, 60.5, -195,
        },
    },

    -- Points as x, y, `size` world units wide.
    stars = {
        z = -2,
        size = 6,
        color = {1.0, 0.95, 0.75, 0.8},
        points = {
            -130, 210, -70, 180, -10, 225, 45, 195, 120, 215, 140, 160,
            -145, 140, -20, 165, 95, 120, -110, 100,
        },
    },
}

local radius = 110
local turn_speed = 0.6   -- radians per second

local sin, cos, pi = math.sin, math.cos, math.pi

function demo.place_sprites(sprites, count, time)
    for index = 0, count - 1 do
        local angle = (index / count) * 2 * pi + time * turn_speed
        local breathe = 1 + 0.15 * sin(time * 2 + index)
        local shade = 0.5 + 0.5 * sin(angle)
        local at = index * 8
        sprites[at + 1] = cos(angle) * radius * breathe
        sprites[at + 2] = sin(angle) * radius * breathe
        sprites[at + 3] = -1 + index / count  -- every sprite at a depth of its own
        sprites[at + 4] = 18 + 6 * sin(time * 3 + index * 0.5)
        sprites[at + 5] = 0.3 + 0.7 * shade
        sprites[at + 6] = 0.6
        sprites[at + 7] = 1.0 - 0.6 * shade
        sprites[at + 8] = 0.85
    end
end

return demo
