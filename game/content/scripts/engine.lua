-- The game's module "engine": the engine hands itself to bindEngine, and the game's screens run from
-- here: the title, the run, pause, game over with the results. A touch anywhere starts a run from the
-- title; in the run, holding a touch thrusts the ninja up, letting go lets it fall, and the pause
-- button (top right) pauses; a touch resumes. The best score and the coins are saved through UserData.

local course = require("course")
local digits = require("digits")

local M = {}
engine = M

-- The view is 320 x 480 world units, centred on (0, 0), y up.
M.WIDTH = 320
M.HEIGHT = 480
M.NINJA_SCREEN_X = -60 -- where the camera keeps the ninja across the view
M.NINJA_W = 30
M.NINJA_H = 40
M.GRAVITY = -900
M.THRUST = 2000
M.BOOTS_FACTOR = 1.45
M.RISE_MAX = 330
M.FALL_MAX = -520
M.SPEED = 150
M.SPEED_GAIN = 3
M.FALL_LIMIT = -270 -- below this the ninja is lost
M.CEILING = 200 -- the ninja flies no higher than the top of the view
M.SEED = 7
M.STEP = 1 / 60
-- The run's physics world measures in its own units: one of them is this many world units (a block
-- of a structure, 36 world units, is the structure's width unit).
M.PHYSICS_SCALE = 25
M.COIN_REACH = 22 -- the radius of the ninja's circle that collects coins
M.CAMERA_DISTANCE = 10
M.CAMERA_LAG = 30 -- how far the camera's spring trails the ninja at the run's opening speed
M.ENEMY_REACH = 130 -- an enemy attacks when the ninja is this far (and the spawner's 3 units) away
M.ENEMY_SPEED = 70 -- how fast an attacking enemy runs at the ninja
M.ENEMY_SCALE = 0.08707
M.BOOST_LINGER = 1.5 -- how long a boost flies on once it let go of the ninja

-- The state the screens and the tests read.
M.state = {screen = "none", score = 0, coins = 0, distance = 0, best = 0, runs = 0}

local function sprite(parent, texture, x, y, z, w, h, label)
    local s = parent:spawn(SpriteActor(), {
        label = label,
        location = v3f(x, y, z),
        material = "builtin://material/default_transparent",
        texture = texture,
    })
    s.size = v2f(w, h)
    return s
end

local function userData()
    local ok, data = pcall(UserData.instance)
    return ok and data or nil
end

local function options()
    local ok, o = pcall(GameOptions.instance)
    return ok and o or nil
end

-- The screen's window, shown by a camera of its own after the run's.
local function makeWindow(main)
    local window = main:getWindow()
    local camera = main:spawn(OrthographicCamera(), {label = "ui_camera"})
    camera.world_size = v2f(M.WIDTH, M.HEIGHT)
    camera.screen_size = v2f(M.WIDTH, M.HEIGHT)
    camera.viewport_size = v2f(M.WIDTH, M.HEIGHT)
    camera.clipping_planes = v2f(-100, 100)
    camera.clear_color_on = false
    camera.render_priority = -10
    camera.scene = window
    window.camera = camera
    return window
end

-- A screen from its layout file ("ui/<name>.json" of the packages): its widgets by name, spawned
-- into the window; the texts come from the strings of the player's language.
local function layout(window, name)
    local ok, spawned = pcall(function()
        local l = Resources.get():load("?://ui/" .. name .. ".json", UILayoutResource.class_info(), nil)
        local widgets = l:spawnAll(window)
        return widgets
    end)
    if not ok or type(spawned) ~= "table" then
        dbg.print("game: the layout '" .. name .. "' did not spawn: " .. tostring(spawned))
        return {}
    end
    return spawned
end

-- A line of text from the strings, in one of the package's text styles, on the window.
local function text(window, key, style, x, y, height)
    local ok, t = pcall(function()
        local t = Text()
        window:spawn(t)
        t.location = v3f(x, y, 20)
        t.style = style
        t.text = lstring(key)
        t.options = {align = TextAlign.Center, height = height}
        return t
    end)
    if not ok then
        dbg.print("game: the text '" .. key .. "': " .. tostring(t))
        return nil
    end
    return t
end

-- The texts of a screen, by name: {name, key, style, x, y, height} each.
local function texts(window, widgets, list)
    for _, spec in ipairs(list) do
        widgets[spec[1]] = text(window, spec[2], spec[3], spec[4], spec[5], spec[6])
    end
    return widgets
end

local function showLayout(widgets, shown)
    for _, w in pairs(widgets) do
        w.hidden = not shown
    end
end

-- The HUD: the layout's icons and pause button, and the score, coins and distance counters.
local function makeHud(window)
    local hud = {widgets = layout(window, "hud")}
    local top = M.HEIGHT / 2 - 22
    hud.score = digits.new(window, -40, top, 18, 6, colorf(1, 1, 1, 1), 6)
    hud.coins = digits.new(window, -40, top - 30, 18, 6, colorf(1, 0.85, 0.2, 1), 6)
    hud.distance = digits.new(window, -40, top - 60, 18, 6, colorf(0.6, 0.9, 1, 1), 6)
    return hud
end

local function showHud(hud, shown)
    showLayout(hud.widgets, shown)
    digits.hide(hud.score, not shown)
    digits.hide(hud.coins, not shown)
    digits.hide(hud.distance, not shown)
end

-- ---------------------------------------------------------------------------------------------
-- The run's physics: a NinjaWorld in the engine's tree with the player's body and its native half,
-- and the course's roofs as structures, one-way platforms that the ninja rises through and lands on.

local Physics = {}
Physics.__index = Physics

function Physics.new(root)
    local p = setmetatable({}, Physics)
    local P = M.PHYSICS_SCALE
    p.world = NinjaWorld()
    root:spawn(p.world, {label = "run_world"})
    -- One fixed step a frame: the run's own step is a frame's.
    p.world:setUpdatesPerSecond(math.floor(1 / M.STEP + 0.5))
    p.world:addComponentSystem(Box2DComponentSystem.class_info())
    p.world:getComponentSystem(Box2DComponentSystem.class_info()).gravity = v2f(0, M.GRAVITY / P)
    p.world:addComponentSystem(PyroComponentSystem.class_info())
    p.world:addComponentSystem(SkeletonComponentSystem.class_info())
    -- The coins tell the world's table what they were worth; the run takes it at its next step.
    p.worth = 0
    p.world.lua = {
        m_shadow = false,
        addCoin = function(_, value)
            p.worth = p.worth + (tonumber(value) or 0)
        end,
    }
    p.course = p.world:createGameObject()
    p.course.position = v3f(0, 0, 0)
    -- The coins sit two levels below the course (the coin's sensor is placed against its owner's
    -- owner).
    p.coin_row = p.course:spawn()
    return p
end

-- A coin of the course as a coin of the physics world: its sensor collects it when the player's
-- coin circle enters it, and the coin's table is marked eaten.
function Physics:addCoin(coin)
    local P = M.PHYSICS_SCALE
    local object = self.coin_row:spawn()
    object.position = v3f(coin.x / P, coin.y / P, 0)
    coin.table = {m_value = 1, m_doubler = 1}
    object:addComponent(NativeBox2DCoinComponent.class_info(), coin.table)
    coin.physics = object
end

-- The worth of the coins collected since the last call.
function Physics:takeWorth()
    local worth = self.worth
    self.worth = 0
    return worth
end

-- The player's body: the terrain box (collider 0), the coin circle (1), three sensors (2 to 4) and
-- the side circle (5), with the categories the native half switches while the ninja rises.
function Physics:makePlayer(x, y, ninja)
    local P = M.PHYSICS_SCALE
    local player = self.world:createGameObject()
    player.position = v3f(x / P, y / P, 0)
    local body = player:addComponent(BasicPhysicsComponent.class_info(),
        {body_type = RigidBody.DynamicBody, fixed_rotation = true})
    local rigid = body:getBody()
    rigid:createBoxCollider({density = 1, friction = 0, collision_categories = 4, collision_mask = 1},
        v2f(M.NINJA_W / P, M.NINJA_H / P), v2f(0, 0), 0)
    rigid:createCircleCollider({density = 0, collision_categories = 1, collision_mask = 1}, M.COIN_REACH / P,
        v2f(0, 0))
    for _ = 2, 4 do
        rigid:createCircleCollider({is_trigger = true, collision_mask = 0}, 0.1, v2f(0, 0))
    end
    rigid:createCircleCollider({collision_categories = 32, collision_mask = 2}, M.NINJA_W / (2 * P),
        v2f(M.NINJA_W / (3 * P), 0))
    -- The table the native half reads and calls: always in the state that may thrust, with the
    -- fuel topped up by the run, and the thrust itself.
    local table = {
        m_state = 1, m_thrust_juice = 1, m_touching = false, body = body,
        thrust = function(t, dt)
            local v = t.body:getLinearVelocity()
            local factor = ninja.boots > 0 and M.BOOTS_FACTOR or 1
            t.body:setLinearVelocity(v2f(v.x, math.min(M.RISE_MAX / P, v.y + M.THRUST * factor / P * dt)))
        end,
        -- The landing prediction's answers, kept for whoever looks.
        depthTransition = function(t, depth, time)
            t.prediction = {depth = depth, time = time}
        end,
        predictFall = function(t)
            t.prediction = {fall = true}
        end,
        assignRenderObjectAndSkeleton = function(t, model, skeleton)
            t.model, t.skeleton = model, skeleton
        end,
    }
    local native = player:addComponent(NativeNinjaComponent.class_info(), table)
    native:setup(M.GRAVITY / P, 0, -M.NINJA_H / (2 * P), -M.NINJA_H / (2 * P), 1e6)
    -- The skinned model (the model tool's conversion of the ninja's glTF) in a child of the body.
    native:construct("?://texture/characters/ninja", "?://mesh/skeletal/ninja")
    self.player, self.body, self.native, self.table = player, body, native, table
    return body
end

-- The camera's object: its spring follows the player across, far enough ahead that the ninja keeps
-- to its place in the view at the run's speed (the firm spring trails a target moving at v by
-- damping / stiffness * v).
function Physics:makeCamera()
    local P = M.PHYSICS_SCALE
    local lead = (M.CAMERA_LAG - M.NINJA_SCREEN_X) / P
    local camera = self.world:createGameObject()
    local follow = camera:addComponent(NativeCameraComponent.class_info(), {})
    follow:setup(M.CAMERA_DISTANCE, v3f(0, 0, 0))
    local at = self.body:getBody().position
    camera.position = v3f(at.x + lead - M.CAMERA_LAG / P, at.y, M.CAMERA_DISTANCE)
    follow:activate(self.player, v2f(lead, 0), false)
    self.camera, self.follow = camera, follow
end

-- Where the camera's object is across, in world units.
function Physics:cameraX()
    return self.camera.position.x * M.PHYSICS_SCALE
end

-- The spawner that starts each enemy's attack once the ninja comes within its reach; enemies the
-- course made before the player was there wait for it.
function Physics:makeSpawner()
    local object = self.world:createGameObject()
    self.spawner = object:addComponent(EnemySpawner.class_info(), {})
    self.spawner:setup(self.player)
    for _, e in ipairs(self.pending_enemies or {}) do
        self.spawner:addWaitingEnemy(e.physics, M.ENEMY_REACH / M.PHYSICS_SCALE)
    end
    self.pending_enemies = nil
end

-- An enemy of the course as a body of the physics world: a kinematic body with a sensor in the
-- category the ninja's side circle looks for, its native half building the skinned model, its table
-- the attack the spawner starts.
function Physics:addEnemy(e)
    local P = M.PHYSICS_SCALE
    local object = self.world:createGameObject()
    object.label = "enemy"
    object.position = v3f(e.x / P, e.y / P, 0)
    e.table = {
        m_attacking = false,
        activateAttackPattern = function(t)
            t.m_attacking = true
        end,
        assignRenderObjectAndSkeleton = function(t, model, skeleton)
            t.model, t.skeleton = model, skeleton
        end,
    }
    -- The native half first: the spawner calls the attack on the object's first behaviour.
    local native = object:addComponent(NativeEnemyBehavior.class_info(), e.table)
    -- Turned to face the ninja, who comes from the left.
    native:construct("?://texture/characters/enemy", "?://texture/characters/enemy", "?://mesh/skeletal/enemy",
        -1.5708, M.ENEMY_SCALE, false)
    local body = object:addComponent(BasicPhysicsComponent.class_info(),
        {body_type = RigidBody.KinematicBody, fixed_rotation = true})
    body:getBody():createBoxCollider({is_trigger = true, collision_categories = 2, collision_mask = 32},
        v2f(course.ENEMY_W / P, course.ENEMY_H / P), v2f(0, 0), 0)
    e.physics, e.body = object, body
    if e.table.skeleton then
        e.table.skeleton:play("run", {loop_count = 0})
        e.animation = "run"
    end
    if self.spawner then
        self.spawner:addWaitingEnemy(object, M.ENEMY_REACH / P)
    else
        self.pending_enemies = self.pending_enemies or {}
        self.pending_enemies[#self.pending_enemies + 1] = e
    end
end

-- One step of an enemy: where its body is, and, once its attack started, its run at the ninja to the
-- front edge of its roof (a kinematic body goes where its object is put).
function Physics:stepEnemy(e, dt)
    local P = M.PHYSICS_SCALE
    if not e.body then
        return
    end
    local at = e.body:getBody().position
    e.x, e.y = at.x * P, at.y * P
    local t = e.table
    local front = e.structure.x0 + course.ENEMY_W / 2
    if e.alive and t.m_attacking and e.x > front then
        e.physics.position = v3f(math.max(front, e.x - M.ENEMY_SPEED * dt) / P, at.y, 0)
    end
    local animation = not e.alive and "death" or (t.m_attacking and "thrust" or "run")
    if t.skeleton and e.animation ~= animation then
        t.skeleton:crossfade(animation, {loop_count = e.alive and 0 or 1})
        e.animation = animation
    end
end

-- The flying boost the ninja caught at (x, y): its springs carry its rider's height along the path
-- points (relative to where it was caught), while the run moves it forward. The boost is a child of an
-- object at the catch, so that its own place starts at the origin of its path.
function Physics:startBoost(x, y, points)
    local P = M.PHYSICS_SCALE
    local frame = self.world:createGameObject()
    frame.position = v3f(x / P, y / P, 0)
    local rider = frame:spawn()
    rider.label = "boost"
    rider.position = v3f(0, 0, 0)
    local intermediates = {}
    for i, point in ipairs(points) do
        intermediates[i] = v3f(point[1] / P, point[2] / P, 0)
    end
    local script = {m_intermediates = intermediates}
    local flying = rider:addComponent(FlyingBoost.class_info(), script)
    flying:setActive(true, false, 0)
    self.boost = {frame = frame, rider = rider, flying = flying, table = script,
        last_x = intermediates[#intermediates].x}
end

-- Where the boost's rider is (world units), after moving the boost `advance` world units forward for
-- its next step; `done` once it passed its last point, when it lets go of the ninja and flies off.
function Physics:stepBoost(advance)
    local P = M.PHYSICS_SCALE
    local b = self.boost
    local origin = b.frame.position
    local at = b.rider.position
    local x, y = (origin.x + at.x) * P, (origin.y + at.y) * P
    b.rider.position = v3f(at.x + advance / P, at.y, at.z)
    local done = at.x > b.last_x
    if done and not b.exiting then
        b.flying:exitGracefully()
        b.exiting = true
    end
    return x, y, done
end

-- The boost flying off once its ride is over, for a while; then it is gone, and the next boost can
-- be caught.
function Physics:stepLoneBoost(advance, dt)
    local P = M.PHYSICS_SCALE
    local b = self.boost
    local at = b.rider.position
    b.rider.position = v3f(at.x + advance / P, at.y, at.z)
    b.alone = (b.alone or 0) + dt
    -- Within half a step: the steps' sum need not reach it exactly.
    if b.alone >= M.BOOST_LINGER - dt / 2 then
        b.frame:destroy()
        self.boost = nil
    end
end

-- Where the boost is in world units, or nil without one.
function Physics:boostPosition()
    local b = self.boost
    if not b then
        return nil
    end
    local P = M.PHYSICS_SCALE
    local origin, at = b.frame.position, b.rider.position
    return (origin.x + at.x) * P, (origin.y + at.y) * P
end

-- A zipline of the course in the physics world: an object labelled "zipline" whose cable is a thin
-- collider that meets nothing (the ride is the run's) but that the landing prediction finds, just in
-- front of the row of the roof it leads to.
function Physics:addZipline(z)
    local P = M.PHYSICS_SCALE
    local object = self.course:spawn()
    object.label = "zipline"
    object.position = v3f(z.x0 / P, z.y / P, 2 - (z.depth - 1) + 0.25)
    local body = object:addComponent(BasicPhysicsComponent.class_info(), {body_type = RigidBody.StaticBody})
    local length = (z.x1 - z.x0) / P
    body:getBody():createBoxCollider({collision_categories = 1, collision_mask = 0},
        v2f(length, 0.0001), v2f(length / 2, 0), 0)
    z.physics = object
end

-- Asks the ninja's native half where the fall that starts now will land; its answer comes to the
-- table's depthTransition or predictFall.
function Physics:predictLanding()
    self.table.m_depth_anticipated = false
    self.native:predictLandingDepth()
end

-- A course structure as a structure of the physics world: its platform's top is the roof.
function Physics:addStructure(s)
    local P = M.PHYSICS_SCALE
    local object = self.course:spawn()
    local structure = object:addComponent(Structure.class_info(), {})
    local w = math.max(1, math.min(8, s.width))
    structure:construct(0, v2f(s.x0 / P, s.roof / P + 0.1), s.depth - 1, s.width, 0,
        "?://mesh/static/structures/block_w" .. w .. "_d" .. s.depth,
        "?://texture/structures/block_" .. (s.depth - 1))
    s.physics = object
end

-- The skinned model's animation for what the ninja does, switched only when that changes.
function Physics:animate(name)
    local skeleton = self.table.skeleton
    if skeleton and self.animation ~= name then
        -- Each loops until the next takes over.
        if self.animation then
            skeleton:crossfade(name, {loop_count = 0})
        else
            skeleton:play(name, {loop_count = 0})
        end
        self.animation = name
    end
end

function Physics:position()
    local P = M.PHYSICS_SCALE
    local at = self.body:getBody().position
    local v = self.body:getLinearVelocity()
    return at.x * P, at.y * P, v.x * P, v.y * P
end

function Physics:setVelocity(vx, vy)
    local P = M.PHYSICS_SCALE
    self.body:setLinearVelocity(v2f(vx / P, vy / P))
end

function Physics:moveTo(x, y)
    local P = M.PHYSICS_SCALE
    self.body:setTransform(v2f(x / P, y / P), 0)
    self.body:setLinearVelocity(v2f(0, 0))
end

function Physics:destroy()
    self.world:destroy()
end

-- ---------------------------------------------------------------------------------------------
-- The game object and its screens

local Game = {}
Game.__index = Game

function Game.new(eng)
    local g = setmetatable({}, Game)
    g.engine = eng
    g.main = MainGame()
    eng:getRoot():spawn(g.main, {label = "ninja_game"})
    g.scene = g.main:getScene()
    g.camera = g.main:spawn(OrthographicCamera(), {label = "camera"})
    g.camera.world_size = v2f(M.WIDTH, M.HEIGHT)
    g.camera.clipping_planes = v2f(-100, 100)
    g.camera.clear_color_on = true
    g.camera.clear_color = colorf(0.09, 0.1, 0.22, 1)
    g.camera.clear_depth_on = true
    g.camera.scene = g.scene
    g.main.lua = {
        tick = function(_, _, dt)
            g:tick(dt)
        end,
        onInputEvents = function(_, _, events)
            g:input(events)
        end,
    }
    -- The screens, from their layout files, on the game's window over the run.
    g.window = makeWindow(g.main)
    g.hud = makeHud(g.window)
    g.title = texts(g.window, layout(g.window, "title"), {
        {"title_text", "game.title", "title", 0, 190, 40}, {"title_play", "game.play", "button", 0, -26, 20},
        {"title_hint", "game.hold_to_thrust", "body", 0, -120, 16}})
    g.pause = texts(g.window, layout(g.window, "pause"), {
        {"pause_text", "game.pause", "title", 0, 40, 34}, {"pause_resume", "game.resume", "button", 0, -36, 20}})
    g.over = texts(g.window, layout(g.window, "game_over"), {
        {"over_text", "game.game_over", "title", 0, 110, 34}, {"over_restart", "game.restart", "button", 0, -56, 20}})
    g.over_score = digits.new(g.window, 60, 70, 30, 6, colorf(1, 1, 1, 1), 10)
    g.over_best = digits.new(g.window, 45, 20, 18, 6, colorf(1, 0.85, 0.2, 1), 10)
    -- The texts the screens show, for whoever looks.
    g.title_texts = {g.title.title_text, g.title.title_play, g.title.title_hint}
    g.over_texts = {g.over.over_text, g.over.over_restart}
    local data = userData()
    M.state.best = data and data.hiscore or 0
    g:showTitle()
    return g
end

function Game:clearRun()
    if self.world then
        self.world:destroy()
        self.world = nil
    end
    if self.physics then
        self.physics:destroy()
        self.physics = nil
    end
    self.course = nil
    self.ninja = nil
end

function Game:showTitle()
    self:clearRun()
    self.main.game_over = false
    self.main.paused = false
    showHud(self.hud, false)
    showLayout(self.pause, false)
    showLayout(self.over, false)
    digits.hide(self.over_score, true)
    digits.hide(self.over_best, true)
    showLayout(self.title, true)
    M.state.screen = "title"
end

function Game:startRun()
    self:clearRun()
    showLayout(self.title, false)
    showLayout(self.over, false)
    digits.hide(self.over_score, true)
    digits.hide(self.over_best, true)
    showHud(self.hud, true)
    self.main.game_over = false
    self.main.paused = false
    -- Everything of the run sits in one actor that moves against the camera.
    self.world = self.scene:spawn(ActorBase(), {label = "run"})
    self.physics = Physics.new(self.engine:getRoot())
    local physics = self.physics
    self.course = course.new(self.world, M.SEED, function(s)
        physics:addStructure(s)
    end, function(coin)
        physics:addCoin(coin)
    end, function(e)
        physics:addEnemy(e)
    end, function(z)
        physics:addZipline(z)
    end)
    course.opening(self.course)
    course.extend(self.course, 900)
    local first = self.course.structures[1]
    self.ninja = {
        x = -120, y = first.roof + M.NINJA_H / 2, vx = M.SPEED, vy = 0, on_ground = true, ground = first,
        boots = 0, ride = nil, landings = 0, depths = {[first.depth] = true},
    }
    self.ninja.body = physics:makePlayer(self.ninja.x, self.ninja.y, self.ninja)
    physics:setVelocity(M.SPEED, 0)
    physics:makeCamera()
    physics:makeSpawner()
    self.ninja.actor = sprite(self.world, "?://texture/characters/ninja", self.ninja.x, self.ninja.y, 3, M.NINJA_W,
        M.NINJA_H, "ninja")
    self.holding = false
    self.run_time = 0
    M.state.score, M.state.coins, M.state.distance, M.state.enemies = 0, 0, 0, 0
    M.state.screen = "run"
    M.state.runs = M.state.runs + 1
    self:placeCamera()
    self:updateHud()
end

function Game:setPaused(paused)
    self.main.paused = paused
    if self.physics then
        self.physics.world.paused = paused
    end
    showLayout(self.pause, paused)
    M.state.screen = paused and "pause" or "run"
    self.holding = false
end

function Game:gameOver(reason)
    self.main.game_over = true
    if self.physics then
        self.physics.world.paused = true
    end
    self.holding = false
    M.state.screen = "game_over"
    M.state.reason = reason
    local score = M.state.score
    local data = userData()
    if data then
        if score > data.hiscore then
            data.hiscore = score
        end
        if M.state.coins > data.hicoins then
            data.hicoins = M.state.coins
        end
        data.coins = data.coins + M.state.coins
        data.total_coins_acquired = data.total_coins_acquired + M.state.coins
        data:setTotalRunsCompleted(data:getTotalRunsCompleted() + 1)
        M.state.best = data.hiscore
    else
        M.state.best = math.max(M.state.best, score)
    end
    showLayout(self.over, true)
    digits.hide(self.over_score, false)
    digits.hide(self.over_best, false)
    digits.set(self.over_score, score)
    digits.set(self.over_best, M.state.best)
    self.over_time = 0
end

function Game:updateHud()
    digits.set(self.hud.score, M.state.score)
    digits.set(self.hud.coins, M.state.coins)
    digits.set(self.hud.distance, M.state.distance)
end

function Game:placeCamera()
    -- The camera's object in the physics world follows the ninja across; the run's actor moves the
    -- other way.
    self.camera_x = self.physics:cameraX()
    self.world.location = v3f(-self.camera_x, 0, 0)
end

-- The touches of a frame: the title starts a run, the pause button pauses, a held touch thrusts.
function Game:input(events)
    for event in events:all() do
        local touch = TouchEvent.fast_cast(event)
        if touch then
            local kind = touch.type
            local at = touch.location
            if kind == TouchEvent.TouchStart then
                self:touchStarted(at.x, at.y)
            elseif kind == TouchEvent.TouchEnd or kind == TouchEvent.TouchCancelled then
                self.holding = false
            end
        end
    end
end

function Game:touchStarted(x, y)
    local screen = M.state.screen
    if screen == "title" then
        self:startRun()
    elseif screen == "run" then
        if x > 0.38 and y > 0.40 then
            self:setPaused(true)
        else
            self.holding = true
        end
    elseif screen == "pause" then
        self:setPaused(false)
    elseif screen == "game_over" and self.over_time > 0.5 then
        self:showTitle()
    end
end

local function overlaps(ax, ay, aw, ah, bx, by, bw, bh)
    return math.abs(ax - bx) * 2 < aw + bw and math.abs(ay - by) * 2 < ah + bh
end

-- One step of the run.
function Game:step(dt)
    local n = self.ninja
    local c = self.course
    self.run_time = self.run_time + dt
    n.vx = M.SPEED + M.SPEED_GAIN * self.run_time
    if n.zip then
        -- Along the zipline's cable at the run's speed, feet on the cable, until its end, or until a
        -- held touch lets go to thrust up from it.
        local z = n.zip
        n.x = n.x + n.vx * dt
        n.y = z.y + M.NINJA_H / 2
        n.vy = 0
        self.physics:moveTo(n.x, n.y)
        if self.holding or n.x > z.x1 then
            n.zip = nil
            self.physics:setVelocity(n.vx, 0)
        end
        self.physics.table.m_touching = false
    elseif n.ride then
        -- The boost carries the ninja along its path points: the ninja is where its rider is.
        local x, y, done = self.physics:stepBoost(n.vx * dt)
        n.x, n.y = x, y
        if done then
            n.ride = nil
            n.vy = 0
            self.physics:setVelocity(n.vx, 0)
        else
            self.physics:moveTo(n.x, n.y)
        end
        course.placeBoost(n.boost_look, x, y)
    else
        if self.physics.boost then
            self.physics:stepLoneBoost(n.vx * dt, dt)
            local x, y = self.physics:boostPosition()
            if x then
                course.placeBoost(n.boost_look, x, y)
            else
                n.boost_look:destroy()
                n.boost_look = nil
            end
        end
        -- The physics world moved the ninja in its last step; the run reads where it got to and
        -- decides whether it stands, landed or hit a wall.
        local old_feet = n.y - M.NINJA_H / 2
        local vx, vy
        local rising = n.vy > 1 and not n.on_ground
        n.x, n.y, vx, vy = self.physics:position()
        n.vy = vy
        local feet = n.y - M.NINJA_H / 2
        -- At the top of a flight, where will it land?
        if rising and vy <= 0 then
            self.physics:predictLanding()
        end
        local s = course.structureAt(c, n.x)
        local z = course.ziplineAt(c, n.x)
        n.on_ground = false
        if z and vy <= 0 and old_feet >= z.y - 1 and feet <= z.y + 1 then
            -- Came down onto a zipline's cable: it rides it from here.
            n.zip = z
            n.vy = 0
            n.y = z.y + M.NINJA_H / 2
            M.state.zipline_rides = (M.state.zipline_rides or 0) + 1
            self.physics:moveTo(n.x, n.y)
            self.physics:animate("run")
        elseif s then
            if n.vy <= 1 and math.abs(feet - s.roof) <= 2 then
                n.on_ground = true
                if n.ground ~= s then
                    n.landings = n.landings + 1
                    n.depths[s.depth] = true
                    M.state.last_landing = {depth = s.depth, x = n.x}
                end
                n.ground = s
            elseif feet < s.roof - 6 and old_feet < s.roof - 6 and n.ground ~= s then
                -- Ran into the structure's wall.
                return self:gameOver("wall")
            end
        end
        if not n.zip then
            -- The next step's velocity: the run's speed, the fall held to its limit, and no rise past
            -- the ceiling (gravity and a held thrust take their share of the step first).
            local thrust = self.holding and M.THRUST * (n.boots > 0 and M.BOOTS_FACTOR or 1) or 0
            local limit = (M.CEILING - n.y) / dt - (M.GRAVITY + thrust) * dt
            n.vy = math.min(math.max(M.FALL_MAX, n.vy), math.max(0, limit))
            self.physics:setVelocity(n.vx, n.vy)
            self.physics.table.m_touching = self.holding
            self.physics.table.m_thrust_juice = 1
            self.physics:animate(self.holding and "thrust" or (n.on_ground and "run" or "fall"))
        end
    end
    n.boots = math.max(0, n.boots - dt)

    -- The coins the physics world collected in its last step.
    for _, coin in ipairs(c.coins) do
        if not coin.taken and coin.table and coin.table.m_eaten then
            coin.taken = true
            coin.actor:destroy()
            coin.actor = nil
            coin.physics = nil
        end
    end
    M.state.coins = M.state.coins + self.physics:takeWorth()
    for _, e in ipairs(c.enemies) do
        self.physics:stepEnemy(e, dt)
        if e.actor then
            e.actor.location = v3f(e.x, e.y, 2)
        end
        if e.alive and overlaps(n.x, n.y, M.NINJA_W, M.NINJA_H, e.x, e.y, course.ENEMY_W, course.ENEMY_H) then
            -- Coming down on it from above defeats it and bounces the ninja up; any other meeting
            -- ends the run, unless the boost carries the ninja past.
            if n.vy < 0 and n.y > e.y + 8 then
                e.alive = false
                e.actor.hidden = true
                M.state.enemies = M.state.enemies + 1
                n.vy = 200
                self.physics:setVelocity(n.vx, n.vy)
            elseif not n.ride then
                M.state.hit_by = e
                return self:gameOver("enemy")
            end
        end
    end
    for _, p in ipairs(c.pickups) do
        -- A boost is taken only when it can fly: not while another is still about, nor from a
        -- zipline; it stays for later until then.
        local free = p.kind == "boots" or not (n.ride or n.zip or self.physics.boost)
        if not p.taken and free and overlaps(n.x, n.y, M.NINJA_W, M.NINJA_H, p.x, p.y, 26, 26) then
            p.taken = true
            p.actor.hidden = true
            if p.kind == "boots" then
                n.boots = 8
            else
                -- The path's points from where the ninja is: they were placed from the pickup.
                local points = {}
                for i, point in ipairs(p.path) do
                    points[i] = {p.x + point[1] - n.x, p.y + point[2] - n.y}
                end
                self.physics:startBoost(n.x, n.y, points)
                n.ride = {pickup = p}
                n.boost_look = course.boostLook(c, n.x, n.y)
                n.on_ground = false
            end
        end
    end

    if n.y < M.FALL_LIMIT then
        return self:gameOver("fell")
    end
    M.state.distance = math.floor((n.x + 120) / 20)
    M.state.score = M.state.distance + 10 * M.state.coins + 50 * M.state.enemies
    M.state.ninja_x, M.state.ninja_y = n.x, n.y
    n.actor.location = v3f(n.x, n.y, 3)
    self:placeCamera()
    course.extend(c, self.camera_x + M.WIDTH * 2)
    course.forget(c, self.camera_x - M.WIDTH)
    self:updateHud()
end

function Game:tick(dt)
    local screen = M.state.screen
    if screen == "run" then
        -- A fixed step, so that a run plays the same at any frame rate.
        self.pending = (self.pending or 0) + dt
        while self.pending >= M.STEP * 0.999 and M.state.screen == "run" do
            self.pending = self.pending - M.STEP
            self:step(M.STEP)
        end
    elseif screen == "game_over" then
        self.over_time = self.over_time + dt
    end
    M.state.game_time = self.main:getGameTime()
end

-- ---------------------------------------------------------------------------------------------
-- The engine's script table

function M.bindEngine(eng)
    M.engine_object = eng
    eng.lua = {
        created = function(_, e)
            M.game = Game.new(e)
        end,
        activeUserChanged = function()
            local data = userData()
            M.state.best = data and data.hiscore or 0
        end,
    }
    local o = options()
    M.state.sound_on = o and o.sound_on or false
end

return M
