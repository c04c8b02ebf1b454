-- The game's module "engine": the engine hands itself to bindEngine, and the game's screens run from
-- here: the title, the run, pause, game over with the results. A touch anywhere starts a run from the
-- title; in the run, holding a touch thrusts the ninja up, letting go lets it fall, and the pause
-- button (top right) pauses; a touch resumes. The best score and the coins are saved through UserData.

local course = require("course")
local digits = require("digits")
local sound = require("sound")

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
M.SKY = {0.16, 0.22, 0.42} -- the night sky behind the course and the screens
-- The run's physics world measures in its own units: one of them is this many world units (a block
-- of a structure, 36 world units, is the structure's width unit).
M.PHYSICS_SCALE = 25
M.COIN_REACH = 22 -- the radius of the ninja's circle that collects coins
M.CAMERA_DISTANCE = 10
M.CAMERA_LAG = 30 -- how far the camera's spring trails the ninja at the run's opening speed
-- The run's camera sees the world square on (what collides is where it shows), between these
-- clipping planes: the view-space depths (in physics units, the camera looking down -z) that the
-- orthographic projection takes to the nearest and the farthest depth.
M.CAMERA_CLIPPING = {-1, -30}
-- The run's world draws after the sky (the game's camera clears the screen at priority 0) and before
-- the screens (the window's camera at -10).
M.RUN_PRIORITY = -5
-- A structure's mesh has its roof this far above the structure's platform, in physics units.
M.ROOF_LIFT = 0.1
M.STRUCTURE_SCALE = 0.00725 -- what structures scale their meshes by
M.BLOCK_WIDTHS = 8 -- the widest structure block mesh, in width units
-- The depth the characters, coins and pickups are drawn at: just in front of the nearest roofs'
-- fronts (a structure of depth index i stands at 2 - i, its front 0.45 nearer).
M.FRONT_Z = 2.6
-- The skinned models are drawn this much larger than the native half makes them, so that the ninja
-- is as tall as its body.
M.MODEL_SCALE = 1.6
M.MODEL_BASE_SCALE = 0.08707 -- what the native half scales the ninja's model by
M.COIN_MESH_RADIUS = 0.94 -- the coin mesh's radius in its own units
M.PICKUP_SIZE = 26 -- how wide a pickup shows, in world units
M.BOOST_MESH_WIDTH = 1.6 / 0.00725 -- the boost mesh's width in its own units
M.BOOTS_MESH_HEIGHT = 1.7 -- the jump boots mesh's height in its own units
M.EFFECT_SCALE = 0.012 -- the thrust is authored in pixels, for a closer view than the run's
M.BOOST_ABOVE = 34 -- how far above its rider a flying boost's kite shows, in world units
M.POLE_HOOK = 1.16 -- the height of a zipline pole's hook, which holds the cable, in physics units
M.CABLE_THICKENING = 3 -- how much thicker a zipline's cable is drawn than modelled
M.POLE_THICKENING = 1.5 -- and its poles
M.ENEMY_REACH = 130 -- an enemy attacks when the ninja is this far (and the spawner's 3 units) away
M.ENEMY_SPEED = 70 -- how fast an attacking enemy runs at the ninja
M.BOOST_LINGER = 1.5 -- how long a boost flies on once it let go of the ninja
-- The radius of the circle about the ninja that meets coins while a boost carries it: up to the top
-- of the kite over it, wider than the ninja's own coin circle.
M.BOOST_REACH = M.BOOST_ABOVE + M.PICKUP_SIZE / 2

-- The state the screens and the tests read.
M.state = {screen = "none", score = 0, coins = 0, distance = 0, best = 0, runs = 0}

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

-- The options screen: the panel, the sound and music switches and the way back, each switch showing
-- its state ("On" or "Off").
local OPTIONS_ROWS = {sound = 40, music = -25}
local OPTIONS_BACK = -100

local function makeOptions(window)
    local screen = texts(window, layout(window, "options"), {
        {"options_text", "game.options", "title", 0, 110, 30},
        {"options_sound_text", "game.sound", "button", -45, OPTIONS_ROWS.sound, 20},
        {"options_music_text", "game.music", "button", -45, OPTIONS_ROWS.music, 20},
        {"options_back_text", "game.back", "button", 0, OPTIONS_BACK, 20}})
    screen.options_sound_state = text(window, "game.on", "button", 60, OPTIONS_ROWS.sound, 20)
    screen.options_music_state = text(window, "game.on", "button", 60, OPTIONS_ROWS.music, 20)
    return screen
end

local function showSwitch(widget, on)
    if widget then
        pcall(function()
            widget.text = lstring(on and "game.on" or "game.off")
        end)
    end
end

-- Which part of the options screen a touch at the world point (x, y) is on: "sound", "music",
-- "back" or nil.
local function optionsTarget(x, y)
    for name, row in pairs(OPTIONS_ROWS) do
        if math.abs(x) <= 105 and math.abs(y - row) <= 25 then
            return name
        end
    end
    if math.abs(x) <= 75 and math.abs(y - OPTIONS_BACK) <= 25 then
        return "back"
    end
    return nil
end

-- The title's options button, under its panel.
local function onTitleOptions(x, y)
    return math.abs(x) <= 75 and math.abs(y + 175) <= 22
end

-- ---------------------------------------------------------------------------------------------
-- The run's physics: a NinjaWorld in the engine's tree with the player's body and its native half,
-- and the course's roofs as structures, one-way platforms that the ninja rises through and lands on.

local Physics = {}
Physics.__index = Physics

-- Hands a skinned model's animation events (its skeleton's, on the model's own object) to the run's
-- sound as `kind`'s ("ninja", "enemy"); the ninja's "land_done" ends its landing.
function Physics:listen(model, kind)
    if not model then
        return
    end
    local audio = self.audio
    model:addComponent(SkeletonLuaBehavior.class_info(), {
        onAnimationEvent = function(_, message)
            if kind == "ninja" and message.event == "land_done" then
                self.landing = nil
            end
            if audio then
                audio:animationEvent(kind, message.event)
            end
        end,
    })
end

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
    self:drawCoin(coin)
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
            self:listen(model, "ninja")
        end,
    }
    local native = player:addComponent(NativeNinjaComponent.class_info(), table)
    -- A coin that the boost's circle meets asks its rider (this object) who rides, through the
    -- rider's first collision behaviour, and how fast, through the ninja's table ("m_speed").
    player:addComponent(Box2DBehavior.class_info(), {m_name = "ninja"})
    native:setup(M.GRAVITY / P, 0, -M.NINJA_H / (2 * P), -M.NINJA_H / (2 * P), 1e6)
    -- The skinned model (the model tool's conversion of the ninja's glTF) in a child of the body.
    native:construct("?://texture/characters/ninja", "?://mesh/skeletal/ninja")
    self.player, self.body, self.native, self.table = player, body, native, table
    self:drawNinja()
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
    self:drawCamera()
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
            self:listen(model, "enemy")
        end,
    }
    -- The native half first: the spawner calls the attack on the object's first behaviour.
    local native = object:addComponent(NativeEnemyBehavior.class_info(), e.table)
    -- Turned to face the ninja, who comes from the left.
    native:construct("?://texture/characters/enemy", "?://texture/characters/enemy", "?://mesh/skeletal/enemy",
        -1.5708, M.MODEL_BASE_SCALE, false)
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
    self:drawBoost(rider)
    self:makeBoostReach(x, y)
end

-- While the boost carries the ninja, a child of the player labelled "boost" meets the coins in its
-- circle, and each flies to the ninja. Coins' sensors only report colliders that are not sensors
-- themselves, so this one is solid, in a category (2) whose mask (1) only the coins' sensors answer:
-- the roofs ask for 4 and the enemies for 32. Its body is dynamic (Box2D finds no contacts
-- between a kinematic body and the static coins), put where the ninja is every step.
function Physics:makeBoostReach(x, y)
    local P = M.PHYSICS_SCALE
    local reach = self.player:spawn()
    reach.label = "boost"
    local body = reach:addComponent(BasicPhysicsComponent.class_info(),
        {body_type = RigidBody.DynamicBody, fixed_rotation = true})
    body:getBody():createCircleCollider({density = 0, collision_categories = 2, collision_mask = 1},
        M.BOOST_REACH / P, v2f(0, 0))
    self.reach, self.reach_body = reach, body
    self:moveBoostReach(x, y)
end

-- The boost's circle to where the ninja is, at rest (world units).
function Physics:moveBoostReach(x, y)
    local P = M.PHYSICS_SCALE
    if self.reach_body then
        self.reach_body:setTransform(v2f(x / P, y / P), 0)
        self.reach_body:setLinearVelocity(v2f(0, 0))
    end
end

-- The ride is over: the boost's circle goes (a coin already flying still arrives).
function Physics:dropBoostReach()
    if self.reach and self.reach.valid then
        self.reach:destroy()
    end
    self.reach, self.reach_body = nil, nil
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
    s.look = {}
    local structure = object:addComponent(Structure.class_info(), s.look)
    s.physics = object
    self:drawStructure(s, structure)
end

-- ---------------------------------------------------------------------------------------------
-- How the run's objects look: each kind of object is given its look in a function of its own.

-- The run's camera: an eye that follows the camera's object across (the spring's x, at the
-- spring's distance) with the view's middle at the course's height 0, square on to the course, as
-- wide as the view, drawing over the sky without clearing it.
function Physics:drawCamera()
    local P = M.PHYSICS_SCALE
    self.eye = self.world:createGameObject()
    local view = self.eye:addComponent(OrthographicCameraComponent.class_info())
    view.world_size = v2f(M.WIDTH / P, M.HEIGHT / P)
    view.clipping_planes = v2f(M.CAMERA_CLIPPING[1], M.CAMERA_CLIPPING[2])
    local strategy = view.render_strategy
    strategy:resetClearColor()
    strategy.clear_depth = true
    strategy.priority = M.RUN_PRIORITY
    self.view = view
    self:followCamera()
end

-- The eye to where the camera's object is across.
function Physics:followCamera()
    self.eye.position = v3f(self.camera.position.x, 0, M.CAMERA_DISTANCE)
end

-- A structure's block mesh (the structure makes it; `look` hears of it) and its decorations on the
-- roof, halfway between the roof's front and back, all shaded by the structure's depth. The block
-- meshes go up to 8 width units: a wider structure's blocks follow one another along the roof.
function Physics:drawStructure(s, structure)
    local P = M.PHYSICS_SCALE
    local look = s.look
    local shade = s.shade or 1
    local tint = colorf(shade, shade, shade, 1)
    look.returnLuaData = function(t, mesh)
        t.mesh = mesh
        mesh.color = tint
    end
    look.decorations = {}
    look.pushFrontDecoration = function(t, object)
        object:getRenderComponent().color = tint
        t.decorations[#t.decorations + 1] = object
    end
    local function block(width)
        return "?://mesh/static/structures/block_w" .. width .. "_d" .. s.depth
    end
    local texture = "?://texture/structures/block_" .. (s.depth - 1)
    local first = math.max(1, math.min(M.BLOCK_WIDTHS, s.width))
    structure:construct(0, v2f(s.x0 / P, s.roof / P + M.ROOF_LIFT), s.depth - 1, s.width, 0, block(first), texture)
    -- A block's mesh starts half a width unit left of its object.
    local unit = course.BLOCK / P
    local done = first
    while done < s.width do
        local width = math.min(M.BLOCK_WIDTHS, s.width - done)
        structure:createFrontDecoration(v3f((done + 0.5) * unit, 0, 0), block(width), texture, M.STRUCTURE_SCALE)
        done = done + width
    end
    local middle = 0.45 - (s.depth - 0.1) / 2
    for _, d in ipairs(s.decorations) do
        structure:createFrontDecoration(v3f((d.x - s.x0) / P, 0, middle), "?://mesh/static/decorations/" .. d.kind,
            "?://texture/decorations/" .. d.kind, M.STRUCTURE_SCALE)
    end
end

-- A coin's mesh (its native half gives it the coin's look and spin) as wide as the course says, in
-- front of the roofs.
function Physics:drawCoin(coin)
    local object = coin.physics
    local mesh = object:getComponent(MeshRenderComponent.class_info())
    if mesh then
        local k = course.COIN_SIZE / 2 / M.PHYSICS_SCALE / M.COIN_MESH_RADIUS
        mesh.scale = v3f(k, k, k)
    end
    local at = object.position
    object.position = v3f(at.x, at.y, M.FRONT_Z)
end

-- The ninja's skinned model (its native half built it in a child of the body) with its feet on the
-- roof mesh, in front of the roofs, seen from the side.
function Physics:drawNinja()
    local P = M.PHYSICS_SCALE
    local model = self.table.model
    if model then
        model.position = v3f(0, -M.NINJA_H / (2 * P) + M.ROOF_LIFT, M.FRONT_Z)
        model.transform.scale = v3f(M.MODEL_SCALE, M.MODEL_SCALE, M.MODEL_SCALE)
        -- In profile, running to the right (the model faces +x).
        model.transform.euler_orientation = v3f(0, 0, 0)
    end
end

-- The thrust's jet under the ninja's feet while it thrusts. A jet that stops emitting lets its
-- sparks die out, and its object goes when they have (the particle system ends finished effects), so
-- each thrust lights a jet of its own.
function Physics:drawThrust(on)
    if on == (self.jet ~= nil) then
        return
    end
    if on then
        local P = M.PHYSICS_SCALE
        local jet = self.player:spawn()
        jet.position = v3f(-M.NINJA_W / (4 * P), -M.NINJA_H / (2 * P), M.FRONT_Z - 0.05)
        local effect = jet:addComponent(PyroEmitterRenderComponent.class_info())
        effect.scale = v3f(M.EFFECT_SCALE, M.EFFECT_SCALE, M.EFFECT_SCALE)
        effect:setEmitterFromFile("?://mesh/pyro/thrust.pyro")
        self.jet = jet
    else
        local effect = self.jet.valid and self.jet:getComponent(PyroEmitterRenderComponent.class_info())
        local emitter = effect and effect.emitter
        if emitter then
            emitter.allow_new_particles = false
        end
        self.jet = nil
    end
end

-- An enemy: the skinned model its native half built, standing on its roof in front of the roofs,
-- turned towards the ninja.
function Physics:drawEnemy(e)
    local P = M.PHYSICS_SCALE
    local model = e.table and e.table.model
    if model then
        model.position = v3f(0, -course.ENEMY_H / (2 * P) + M.ROOF_LIFT, M.FRONT_Z)
        model.transform.scale = v3f(M.MODEL_SCALE, M.MODEL_SCALE, M.MODEL_SCALE)
        model.transform.euler_orientation = v3f(0, math.pi, 0)
    end
end

-- A pickup's mesh on `object`: the boost's kite or the jump boots, as wide as the course's pickups.
local function pickupMesh(object, kind)
    local mesh = object:addComponent(MeshRenderComponent.class_info())
    local name = kind == "boost" and "boost" or "jump_boots"
    mesh.mesh = "?://mesh/static/pickups/" .. name
    mesh.texture = "?://texture/pickups/" .. name
    mesh.material = "builtin://material/default_opaque"
    local size = kind == "boost" and M.BOOST_MESH_WIDTH or M.BOOTS_MESH_HEIGHT
    local k = M.PICKUP_SIZE / M.PHYSICS_SCALE / size
    mesh.scale = v3f(k, k, k)
end

-- A pickup waiting on the course.
function Physics:drawPickup(p)
    local P = M.PHYSICS_SCALE
    local object = self.course:spawn()
    object.position = v3f(p.x / P, p.y / P, M.FRONT_Z)
    pickupMesh(object, p.kind)
    p.physics = object
end

-- A caught boost's kite over its rider, moving with it (the ninja hangs below).
function Physics:drawBoost(rider)
    local kite = rider:spawn()
    kite.position = v3f(0, M.BOOST_ABOVE / M.PHYSICS_SCALE, M.FRONT_Z)
    pickupMesh(kite, "boost")
end

-- A zipline's cable, hanging from the hooks of a pole at each end, on the zipline's object.
function Physics:drawZipline(z)
    local P = M.PHYSICS_SCALE
    local object = z.physics
    -- `thick` widens a part across: the meshes are modelled for a closer view, where the cable is
    -- thinner than a pixel of the run's.
    local function part(name, x, y, thick)
        local child = object:spawn()
        child.position = v3f(x, y, 0)
        local mesh = child:addComponent(MeshRenderComponent.class_info())
        mesh.mesh = "?://mesh/static/decorations/" .. name
        mesh.texture = "?://texture/decorations/zipline"
        mesh.material = "builtin://material/default_opaque"
        local k = M.STRUCTURE_SCALE
        mesh.scale = name == "zipline_pole" and v3f(k * thick, k, k) or v3f(k, k * thick, k)
    end
    part("zipline_cable_w" .. z.width, 0, 0, M.CABLE_THICKENING)
    part("zipline_pole", 0, -M.POLE_HOOK, M.POLE_THICKENING)
    part("zipline_pole", (z.x1 - z.x0) / P, -M.POLE_HOOK, M.POLE_THICKENING)
end

-- What was taken or beaten leaves the view.
function Physics:drawGone(item)
    if item.physics and item.physics.valid then
        item.physics:destroy()
    end
    item.physics = nil
end

-- The skinned model's animation for what the ninja does, switched only when that changes.
-- The longest a landing plays when its "land_done" never comes (its animation is 0.3 s).
Physics.LANDING_MAX = 0.5

-- Starts the ninja's landing: "land" plays once, from the next `animate`, until its "land_done" event,
-- another animation or LANDING_MAX seconds.
function Physics:land()
    self.landing = Physics.LANDING_MAX
end

-- Plays `name`, or the landing while one goes on and `name` is the run, one step of `dt` on.
function Physics:animate(name, dt)
    if self.landing then
        self.landing = self.landing - (dt or 0)
        if name ~= "run" or self.landing <= 0 then
            self.landing = nil
        else
            name = "land"
        end
    end
    local skeleton = self.table.skeleton
    if skeleton and self.animation ~= name then
        -- The landing plays once and holds its last pose until the next takes over (its "land_done"
        -- comes as it ends); each other loops until then.
        local options = name == "land" and {loop_count = 1, extra_end_time = math.huge} or {loop_count = 0}
        if self.animation then
            skeleton:crossfade(name, options)
        else
            skeleton:play(name, options)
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
    g.camera.clear_color = colorf(M.SKY[1], M.SKY[2], M.SKY[3], 1)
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
        {"title_hint", "game.hold_to_thrust", "body", 0, -120, 16},
        {"title_options_text", "game.options", "button", 0, -175, 20}})
    g.pause = texts(g.window, layout(g.window, "pause"), {
        {"pause_text", "game.pause", "title", 0, 40, 34}, {"pause_resume", "game.resume", "button", 0, -36, 20}})
    g.over = texts(g.window, layout(g.window, "game_over"), {
        {"over_text", "game.game_over", "title", 0, 110, 34}, {"over_restart", "game.restart", "button", 0, -56, 20}})
    g.over_score = digits.new(g.window, 60, 70, 30, 6, colorf(1, 1, 1, 1), 10)
    g.over_best = digits.new(g.window, 45, 20, 18, 6, colorf(1, 0.85, 0.2, 1), 10)
    g.options = makeOptions(g.window)
    -- The player's switches, as saved.
    local o = options()
    M.state.sound_on = not o or o.sound_on
    M.state.music_on = not o or o.music_on
    g.audio = sound.new(M.state.sound_on, M.state.music_on)
    -- The texts the screens show, for whoever looks.
    g.title_texts = {g.title.title_text, g.title.title_play, g.title.title_hint}
    g.over_texts = {g.over.over_text, g.over.over_restart}
    local data = userData()
    M.state.best = data and data.hiscore or 0
    g:showTitle()
    return g
end

function Game:clearRun()
    self.audio:stopLoops()
    self.audio:setPaused(false)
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
    showLayout(self.options, false)
    digits.hide(self.over_score, true)
    digits.hide(self.over_best, true)
    showLayout(self.title, true)
    M.state.screen = "title"
    self.audio:music("title")
end

function Game:showOptions()
    showLayout(self.title, false)
    showLayout(self.options, true)
    showSwitch(self.options.options_sound_state, M.state.sound_on)
    showSwitch(self.options.options_music_state, M.state.music_on)
    M.state.screen = "options"
end

-- A switch of the options screen: it takes effect at once and is saved.
function Game:setOption(name, on)
    local o = options()
    if name == "sound" then
        M.state.sound_on = on
        self.audio:setSoundOn(on)
        if o then
            o.sound_on = on
        end
    else
        M.state.music_on = on
        self.audio:setMusicOn(on)
        if o then
            o.music_on = on
        end
    end
    showSwitch(self.options["options_" .. name .. "_state"], on)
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
    physics.audio = self.audio
    self.course = course.new(self.world, M.SEED, function(s)
        physics:addStructure(s)
    end, function(coin)
        physics:addCoin(coin)
    end, function(e)
        physics:addEnemy(e)
        physics:drawEnemy(e)
    end, function(p)
        physics:drawPickup(p)
    end, function(z)
        physics:addZipline(z)
        physics:drawZipline(z)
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
    self.holding = false
    self.run_time = 0
    M.state.score, M.state.coins, M.state.distance, M.state.enemies = 0, 0, 0, 0
    M.state.screen = "run"
    M.state.runs = M.state.runs + 1
    self.audio:music("run")
    self:placeCamera()
    self:updateHud()
end

function Game:setPaused(paused)
    self.main.paused = paused
    if self.physics then
        self.physics.world.paused = paused
    end
    showLayout(self.pause, paused)
    self.audio:setPaused(paused)
    M.state.screen = paused and "pause" or "run"
    self.holding = false
end

function Game:gameOver(reason)
    self.main.game_over = true
    if self.physics then
        self.physics.world.paused = true
    end
    self.holding = false
    self.audio:stopLoops()
    self.audio:music(nil)
    self.audio:play("death")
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
    self.physics:followCamera()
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
        self.audio:play("button")
        if onTitleOptions(x * M.WIDTH, y * M.HEIGHT) then
            self:showOptions()
        else
            self:startRun()
        end
    elseif screen == "options" then
        local target = optionsTarget(x * M.WIDTH, y * M.HEIGHT)
        if target then
            self.audio:play("button")
        end
        if target == "back" then
            self:showTitle()
        elseif target then
            self:setOption(target, not M.state[target .. "_on"])
        end
    elseif screen == "run" then
        if x > 0.38 and y > 0.40 then
            self.audio:play("button")
            self:setPaused(true)
        else
            self.holding = true
        end
    elseif screen == "pause" then
        self.audio:play("button")
        self:setPaused(false)
    elseif screen == "game_over" and self.over_time > 0.5 then
        self.audio:play("button")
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
    -- In the physics world's units: a coin flying to the ninja aims where the ninja will be.
    self.physics.table.m_speed = n.vx / M.PHYSICS_SCALE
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
            self.physics:dropBoostReach()
        else
            self.physics:moveTo(n.x, n.y)
            self.physics:moveBoostReach(n.x, n.y)
        end
    else
        if self.physics.boost then
            self.physics:stepLoneBoost(n.vx * dt, dt)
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
        local was_on_ground = n.on_ground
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
                if not was_on_ground then
                    self.audio:play("land")
                    self.physics:land()
                end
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
            self.physics:animate(self.holding and "thrust" or (n.on_ground and "run" or "fall"), dt)
        end
        self.physics:drawThrust(self.holding and not n.zip)
    end
    n.boots = math.max(0, n.boots - dt)
    self.audio:loop("thrust", self.holding and not n.ride)

    -- The coins the physics world collected in its last step.
    for _, coin in ipairs(c.coins) do
        if not coin.taken and coin.table and coin.table.m_eaten then
            coin.taken = true
            coin.physics = nil
        end
    end
    local worth = self.physics:takeWorth()
    if worth > 0 then
        self.audio:play("coin")
    end
    M.state.coins = M.state.coins + worth
    for _, e in ipairs(c.enemies) do
        self.physics:stepEnemy(e, dt)
        if e.alive and overlaps(n.x, n.y, M.NINJA_W, M.NINJA_H, e.x, e.y, course.ENEMY_W, course.ENEMY_H) then
            -- Coming down on it from above defeats it and bounces the ninja up; any other meeting
            -- ends the run, unless the boost carries the ninja past.
            if n.vy < 0 and n.y > e.y + 8 then
                e.alive = false
                M.state.enemies = M.state.enemies + 1
                n.vy = 200
                self.physics:setVelocity(n.vx, n.vy)
                self.audio:play("jump")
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
            self.physics:drawGone(p)
            if p.kind == "boots" then
                n.boots = 8
                self.audio:play("jump")
            else
                self.audio:play("boost")
                -- The path's points from where the ninja is: they were placed from the pickup.
                local points = {}
                for i, point in ipairs(p.path) do
                    points[i] = {p.x + point[1] - n.x, p.y + point[2] - n.y}
                end
                self.physics:startBoost(n.x, n.y, points)
                n.ride = {pickup = p}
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
    self:placeCamera()
    course.extend(c, self.camera_x + M.WIDTH * 2)
    course.forget(c, self.camera_x - M.WIDTH)
    self:updateHud()
end

function Game:tick(dt)
    self.audio:tick(dt)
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
