-- Numbers drawn as seven-segment figures out of plain sprites: the HUD's and the results' counts.
-- Each figure is a group of seven bars, lit (shown) as the digit needs.

local digits = {}

-- Which of the segments a, b, c, d, e, f, g each digit lights.
local SEGMENTS = {
    [0] = "abcdef", [1] = "bc", [2] = "abdeg", [3] = "abcdg", [4] = "bcfg",
    [5] = "acdfg", [6] = "acdefg", [7] = "abc", [8] = "abcdefg", [9] = "abcdfg",
}

-- A segment's centre and size in units of the figure's height h (width 0.5 h).
local function segmentPlace(name, h)
    local w, t = h * 0.5, h * 0.12
    local places = {
        a = {0, h / 2, w, t}, g = {0, 0, w, t}, d = {0, -h / 2, w, t},
        f = {-w / 2, h / 4, t, h / 2}, b = {w / 2, h / 4, t, h / 2},
        e = {-w / 2, -h / 4, t, h / 2}, c = {w / 2, -h / 4, t, h / 2},
    }
    return places[name]
end

-- A counter of `count` figures whose right edge is at (x, y) under `parent`.
function digits.new(parent, x, y, height, count, color, z)
    local counter = {figures = {}, value = nil, height = height, root = parent}
    for i = 1, count do
        local figure = {}
        local cx = x - (i - 0.5) * height * 0.75
        for name in ("abcdefg"):gmatch(".") do
            local p = segmentPlace(name, height)
            local bar = parent:spawn(SpriteActor(), {
                label = "digit",
                location = v3f(cx + p[1], y + p[2], z or 5),
                material = "builtin://material/default_transparent",
                texture = "?://texture/UI/HUD/segment",
                color = color or colorf(1, 1, 1, 1),
            })
            bar.size = v2f(p[3], p[4])
            figure[name] = bar
        end
        counter.figures[i] = figure
    end
    digits.set(counter, 0)
    return counter
end

-- Shows `value` (a whole number from 0; digits that do not fit are dropped from the left), leading
-- zeros dark.
function digits.set(counter, value)
    value = math.max(0, math.floor(value))
    if counter.value == value then
        return
    end
    counter.value = value
    local rest = value
    for i, figure in ipairs(counter.figures) do
        local digit = rest % 10
        local blank = rest == 0 and i > 1
        local lit = SEGMENTS[digit]
        for name, bar in pairs(figure) do
            bar.hidden = blank or not lit:find(name, 1, true)
        end
        rest = math.floor(rest / 10)
    end
end

function digits.hide(counter, hidden)
    for _, figure in ipairs(counter.figures) do
        for _, bar in pairs(figure) do
            if hidden then
                bar.hidden = true
            end
        end
    end
    if not hidden then
        local value = counter.value
        counter.value = nil
        digits.set(counter, value)
    end
end

return digits
