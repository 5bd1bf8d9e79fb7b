-- The village square: a root object with a well and a hero who walks round the well at
-- a steady speed, and a signpost that is knocked down on the first step to show that a
-- destroyed object is seen as such.

local say = require("game.say")

local village = {}

local GREETING = "欢迎来到月光村，旅人！"
local RADIUS = 4.0
local SPEED = 2.0 -- units per second

local root, hero, signpost
local angle = 0.0
local walked = 0.0

function village.Build()
    say("village: %s", GREETING)
    root = moon.SceneObject("Village")
    moon.SceneObject("Well", root.transform).transform.localPosition = moon.Vector3(0, 0, 0)
    hero = moon.SceneObject("Hero", root.transform)
    hero.transform.localPosition = moon.Vector3(RADIUS, 0, 0)
    signpost = moon.SceneObject.Create("Signpost", root.transform)
    say("village: %s with %d objects; Find('Village/Hero') is the hero: %s", root.name,
        root.transform.childCount, tostring(moon.SceneObject.Find("Village/Hero") == hero))
end

function village.Step(deltaTime)
    if signpost then
        moon.Object.DestroyImmediate(signpost)
        say("village: the signpost is gone (IsNull: %s); using it raises: %s", tostring(moon.IsNull(signpost)),
            select(2, pcall(function() return signpost.name end)))
        signpost = nil
    end
    local step = SPEED * deltaTime
    angle = angle + step / RADIUS
    walked = walked + step
    hero.transform.localPosition = moon.Vector3(RADIUS * math.cos(angle), 0, RADIUS * math.sin(angle))
end

function village.HeroPosition()
    return hero.transform.position
end

function village.Walked()
    return walked
end

return village
