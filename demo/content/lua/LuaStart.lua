-- The demo game's entry script: the host runs it once ("require 'LuaStart'"), then looks
-- up the entry points below and calls them. It walks a hero round the village square,
-- logs the player in through the platform SDK, sends a courier along the path the block
-- map gives, loads the demo's bundles, talks to the game server, says what each entry
-- point saw, and quits by itself after a few seconds of game time, once the server has
-- answered what was sent.

-- A translated build carries a dictionary in its package: from here on every script
-- the host loads has its Chinese literals translated, and templates can be.
moon.LangUtil.Init()

local say = require("game.say")
local village = require("game.village")
local assets = require("game.assets")
local roads = require("game.roads")
local net = require("game.net")
local player = require("game.player")

local QUIT_AFTER_SECONDS = 3.0
-- How long past that the game waits for the game server's last answers.
local SETTLE_SECONDS = 2.0

local frames = 0
local lateFrames = 0
local quitting = false

say("LuaStart: resource version %s (packed %s), channel %s, language %s",
    moon.Global.OutVersion, moon.Global.PackVersion, moon.GameDefine.SDKName, moon.GameDefine.CurrLang)
say("LuaStart: language tables %s", moon.LangUtil.IsHandler
    and "on: the scripts loaded from here on and the templates come out translated" or "off: the Chinese build")

function FirstInit()
    say("FirstInit: building the village")
    player.Login()
    village.Build()
    roads.Build()
    assets.Load()
    assets.StartBackground()
    net.Start()
end

function Update(time, realtime, deltaTime)
    frames = frames + 1
    village.Step(deltaTime)
    roads.Step(deltaTime)
    net.Step(deltaTime)
    if frames % 60 == 0 then
        say("Update %d: game time %.2f s, real time %.2f s, hero at %s", frames, time, realtime,
            tostring(village.HeroPosition()))
    end
    local settled = time >= QUIT_AFTER_SECONDS and (net.Settle() or time >= QUIT_AFTER_SECONDS + SETTLE_SECONDS)
    if settled and not quitting then
        quitting = true
        say("Update %d: %.1f s of game time, quitting", frames, time)
        moon.Application.Quit()
    end
end

function LateUpdate()
    lateFrames = lateFrames + 1
end

function ApplicationPause(isPause)
    say("ApplicationPause: %s on frame %d", isPause and "paused" or "resumed", frames)
end

function ListenerToc(bytes, socketType)
    net.OnFrame(bytes, socketType)
end

function HeartToc(bytes, socketType)
    say("HeartToc: %d bytes from connection %d", #bytes, socketType)
end

function AndroidCallBack(param)
    say("AndroidCallBack: %s", param)
    player.OnNative(param)
end

function IosCallBack(param)
    say("IosCallBack: %s", param)
end

function LuaAlert(type)
    say("LuaAlert: %d", type)
end

function DestroyGame()
    local done, all = assets.BackgroundDone()
    local couriered, arrived = roads.Walked()
    say("DestroyGame: %s leaves the village", player.Name())
    say("DestroyGame: %d frames, %d late updates, the hero walked %.1f units, the courier %.1f (%s), "
        .. "%d of %d background file(s) done", frames, lateFrames, village.Walked(), couriered,
        arrived and "at the inn" or "on the way", done, all)
    net.Stop()
end

function ondestroy()
    say("ondestroy: the host is going")
end
