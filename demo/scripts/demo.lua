-- The runner's demo scene: a ring of sprites that turns and breathes.
-- The runner reads this table once, builds the sprites, and calls `place` for every sprite each
-- frame; `place` writes the sprite's location, size and colour into the table it is given.

local demo = {
    title = "ring",
    sprite_count = 12,
    world_width = 320,
    world_height = 480,
    backdrop = {0.02, 0.03, 0.12},   -- the night sky behind the ring
}

local radius = 110
local turn_speed = 0.6   -- radians per second

function demo.place(sprite, index, time)
    local angle = (index / demo.sprite_count) * 2 * math.pi + time * turn_speed
    local breathe = 1 + 0.15 * math.sin(time * 2 + index)
    sprite.x = math.cos(angle) * radius * breathe
    sprite.y = math.sin(angle) * radius * breathe
    sprite.size = 18 + 6 * math.sin(time * 3 + index * 0.5)
    local shade = 0.5 + 0.5 * math.sin(angle)
    sprite.r, sprite.g, sprite.b = 0.3 + 0.7 * shade, 0.6, 1.0 - 0.6 * shade
end

return demo
