-- The course ahead of the ninja, made a piece at a time from a seeded generator, so that one seed
-- always makes the same course: structures of a width (in blocks) and a depth (1 nearest, 3
-- farthest; a farther roof stands higher) with decorations on their roofs, coin rows and arcs, enemies
-- placed by a spawner, a flying boost with the path it carries the ninja along, and jump boots.

local course = {}

course.BLOCK = 36 -- world units a block of a structure's width spans
course.ROOF = {[1] = -130, [2] = -90, [3] = -55} -- roof heights by depth
course.TINT = {[1] = 1.0, [2] = 0.8, [3] = 0.62} -- farther structures are darker
course.COIN_SIZE = 18

local DECORATIONS = {"crate", "chimney", "lantern", "tank"}

-- A small generator of its own (the shared one is seeded from the clock).
local function generator(seed)
    local state = seed % 2147483647
    if state <= 0 then
        state = state + 2147483646
    end
    local g = {}
    function g.next()
        state = (state * 16807) % 2147483647
        return state / 2147483647
    end
    function g.int(a, b)
        return a + math.floor(g.next() * (b - a + 1))
    end
    return g
end

-- `on_structure`, `on_coin`, `on_enemy`, `on_pickup` and `on_zipline`, when given, hear of every
-- structure, coin, enemy, pickup and zipline made, to give it a body and a look of its own: the course
-- itself is only where things are.
function course.new(parent, seed, on_structure, on_coin, on_enemy, on_pickup, on_zipline)
    local c = {
        on_structure = on_structure,
        on_coin = on_coin,
        on_enemy = on_enemy,
        on_pickup = on_pickup,
        on_zipline = on_zipline,
        ziplines = {},
        parent = parent,
        random = generator(seed),
        structures = {},
        coins = {},
        enemies = {},
        pickups = {},
        next_x = -200, -- where the next structure starts
        count = 0,
    }
    return c
end

-- Files `item` in the course's list `kind` and tells whoever hears of that kind ("on_" .. `hear`).
local function file(c, kind, hear, item)
    c[kind][#c[kind] + 1] = item
    local listener = c["on_" .. hear]
    if listener then
        listener(item)
    end
    return item
end

function course.addCoin(c, x, y)
    return file(c, "coins", "coin", {x = x, y = y, taken = false})
end

-- A row of coins at one height, or an arc rising and falling over `span`.
function course.addCoinRow(c, x0, y, n, step)
    for i = 0, n - 1 do
        course.addCoin(c, x0 + i * step, y)
    end
end

function course.addCoinArc(c, x0, y, span, rise, n)
    for i = 0, n - 1 do
        local t = n > 1 and i / (n - 1) or 0.5
        course.addCoin(c, x0 + span * t, y + rise * 4 * t * (1 - t))
    end
end

-- A structure of `width` blocks at `depth` from x0, with its decorations (a kind and an x on the
-- roof each); returns it.
function course.addStructure(c, x0, width, depth)
    local roof = course.ROOF[depth]
    local w = width * course.BLOCK
    local s = {x0 = x0, x1 = x0 + w, roof = roof, depth = depth, width = width, shade = course.TINT[depth]}
    s.decorations = {}
    if width >= 3 then
        local kind = DECORATIONS[c.random.int(1, #DECORATIONS)]
        local dx = x0 + course.BLOCK * (c.random.int(1, width - 1) - 0.5)
        s.decorations[1] = {kind = kind, x = dx}
    end
    c.count = c.count + 1
    return file(c, "structures", "structure", s)
end

course.ENEMY_W = 26
course.ENEMY_H = 32

-- An enemy standing on a structure: `x` on its roof.
function course.addEnemy(c, structure, x)
    return file(c, "enemies", "enemy", {x = x, y = structure.roof + course.ENEMY_H / 2, alive = true,
        structure = structure})
end

-- A pickup: "boost" carries the ninja along `path` (points relative to where it was taken),
-- "boots" make the thrust stronger for a while.
function course.addPickup(c, kind, x, y, path)
    return file(c, "pickups", "pickup", {kind = kind, x = x, y = y, path = path, taken = false})
end

-- The fixed opening: a long first roof with a coin row to run through, a higher roof of another depth
-- beyond a gap that only a thrust clears, with an arc of coins over the gap.
function course.opening(c)
    local first = course.addStructure(c, -220, 12, 1)
    course.addCoinRow(c, 0, first.roof + 20, 5, 24)
    local second = course.addStructure(c, first.x1 + 60, 8, 2)
    course.addCoinArc(c, first.x1 - 20, first.roof + 40, 100, 60, 5)
    course.addCoinRow(c, second.x0 + 40, second.roof + 20, 4, 24)
    c.next_x = second.x1
    c.last = second
end

-- A level zipline: a cable `width` blocks long from x0 at height y, leading to a roof of `depth`.
function course.addZipline(c, x0, y, width, depth)
    return file(c, "ziplines", "zipline", {x0 = x0, x1 = x0 + width * course.BLOCK, y = y, width = width,
        depth = depth})
end

-- The zipline whose cable spans x, or nil.
function course.ziplineAt(c, x)
    for _, z in ipairs(c.ziplines) do
        if x >= z.x0 and x <= z.x1 then
            return z
        end
    end
    return nil
end

-- Structures one after another until the course reaches `until_x`: the spawner puts an enemy on
-- every third structure wide enough, a boost or boots now and then.
function course.extend(c, until_x)
    local r = c.random
    while c.next_x < until_x do
        local last = c.last
        local depth = r.int(1, 3)
        if depth == last.depth then
            depth = depth % 3 + 1
        end
        -- A climb needs a narrower gap than a drop.
        local gap = depth > last.depth and r.int(50, 80) or r.int(60, 120)
        local width = r.int(3, 8)
        local s = course.addStructure(c, c.next_x + gap, width, depth)
        if r.next() < 0.5 then
            course.addCoinRow(c, s.x0 + 30, s.roof + 20, math.min(width, 6), 24)
        else
            course.addCoinArc(c, s.x0 - gap + 10, math.max(s.roof, last.roof) + 30, gap + 20, 50, 5)
        end
        if c.count % 3 == 0 and width >= 4 then
            course.addEnemy(c, s, s.x1 - course.BLOCK * 1.5)
        end
        -- A zipline over the gap now and then, above both roofs, from the last roof onto the new one.
        if c.count % 4 == 2 then
            local width = math.max(2, math.min(8, math.ceil((gap + 110) / course.BLOCK)))
            course.addZipline(c, last.x1 - 50, math.max(last.roof, s.roof) + 70, width, s.depth)
        end
        if c.count % 7 == 0 then
            course.addPickup(c, "boost", s.x0 + 30, s.roof + 60,
                {{60, 80}, {220, 110}, {400, 90}, {560, 40}})
        elseif c.count % 5 == 0 then
            course.addPickup(c, "boots", s.x0 + 50, s.roof + 24)
        end
        c.next_x = s.x1
        c.last = s
    end
end

-- The structure whose roof spans x, or nil.
function course.structureAt(c, x)
    for i = #c.structures, 1, -1 do
        local s = c.structures[i]
        if x >= s.x0 and x <= s.x1 then
            return s
        end
    end
    return nil
end

-- Drops what lies wholly behind x.
function course.forget(c, x)
    local function sweep(list, right)
        local kept = {}
        for _, item in ipairs(list) do
            if right(item) < x then
                -- The object in the run's world takes its look (and its decorations) with it.
                if item.physics and item.physics.valid then
                    item.physics:destroy()
                    item.physics = nil
                end
            else
                kept[#kept + 1] = item
            end
        end
        return kept
    end
    c.structures = sweep(c.structures, function(s) return s.x1 end)
    c.coins = sweep(c.coins, function(k) return k.x end)
    c.enemies = sweep(c.enemies, function(e) return e.x end)
    c.pickups = sweep(c.pickups, function(p) return p.x end)
    c.ziplines = sweep(c.ziplines, function(z) return z.x1 end)
end

return course
