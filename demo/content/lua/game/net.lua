-- The village's link to the game server, whose address is a built-in resource
-- ("net/gameserver": host= and port= lines; port 0 plays offline). It runs the connect
-- handshake, sends a game message every quarter second and a heartbeat every second,
-- and shows every echo and news frame the server sends. The demo's server drops each
-- connection after a few messages; the link then reconnects with its session's guid
-- and the count of frames it has, and the server replays what the drop lost.

local say = require("game.say")

local net = {}

local CONNECTION = 1 -- the type ListenerToc and HeartToc name this connection by
local MESSAGE_EVERY = 0.25
local HEARTBEAT_EVERY = 1.0

local layer
local host, port
local state = "offline"
local resuming = false
local sending = true
local sinceMessage, sinceHeartbeat = 0.0, 0.0
local counts = { sent = 0, echoes = 0, news = 0, pongs = 0, reconnects = 0 }

local function hex(bytes)
    return (bytes:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local function readAddress()
    local resource = moon.Resources.Load("net/gameserver")
    if not resource then return nil end
    return resource.text:match("host=([^\r\n]+)"), tonumber(resource.text:match("port=(%d+)"))
end

local function open()
    state = "connecting"
    layer.client:SetConnectCallback(function(connected)
        if connected then
            state = "connected"
        else
            say("net: cannot reach the game server at %s:%d; playing offline", host, port)
            state = "offline"
        end
    end)
    layer.client:Connect(host, port, false)
end

function net.Start()
    host, port = readAddress()
    if not host or not port or port == 0 then
        say("net: no game server named in net/gameserver; playing offline")
        return
    end
    layer = moon.ProtoLayer()
    layer:SetType(CONNECTION)
    layer:SetHeartBeatCallback(function() counts.pongs = counts.pongs + 1 end)
    say("net: connecting to the game server at %s:%d", host, port)
    open()
end

local function handshake()
    local done = resuming and layer:DoCheckReconnectBack() or layer:DoCheckConnectBack()
    if done ~= 2 then return end
    state = "session"
    if resuming then
        say("net: reconnected: session %s resumed with %d frame(s) counted, the server's sequence %d",
            hex(layer.guid), layer.m_recvPackId, layer.m_sendPackID)
    else
        say("net: connected: session %s, the server's sequence %d", hex(layer.guid), layer.m_sendPackID)
    end
end

local function play(deltaTime)
    layer:ReceiveAll()
    if not layer.client.ConnectedSimple then
        counts.reconnects = counts.reconnects + 1
        say("net: the server closed the connection after message %d; reconnecting with the session's guid",
            counts.sent)
        layer:Close(false)
        open()
        return
    end
    sinceMessage = sinceMessage + deltaTime
    sinceHeartbeat = sinceHeartbeat + deltaTime
    if sending and sinceMessage >= MESSAGE_EVERY then
        sinceMessage = 0.0
        counts.sent = counts.sent + 1
        local sequence = layer:SendBytes2(string.format("step %d", counts.sent))
        say("net: message %d sent under sequence %d", counts.sent, sequence)
    end
    if sinceHeartbeat >= HEARTBEAT_EVERY then
        sinceHeartbeat = 0.0
        layer:SendHeartbeat()
    end
end

function net.Step(deltaTime)
    if not layer then return end
    layer.client:Update()
    if state == "connected" then
        resuming = layer.guid ~= nil
        if resuming then layer:DoReconnect() else layer:DoConnect() end
        state = "handshake"
    elseif state == "handshake" then
        handshake()
    elseif state == "session" then
        play(deltaTime)
    end
end

-- A frame from the server: its type byte, then the body.
function net.OnFrame(bytes, socketType)
    if socketType ~= CONNECTION then return end
    local body = bytes:sub(2)
    if body:match("^step ") then
        counts.echoes = counts.echoes + 1
        say("net: echo of \"%s\" (frame %d)", body, layer.m_recvPackId + 1)
    else
        counts.news = counts.news + 1
        say("net: the server says \"%s\"", body)
    end
end

-- Sends nothing more; answers whether every message sent has come back.
function net.Settle()
    sending = false
    return not layer or state == "offline" or counts.echoes >= counts.sent
end

function net.Stop()
    if not layer then return end
    say("net: %d message(s) sent, %d echoed, %d news frame(s), %d heartbeat(s) answered, %d reconnect(s)",
        counts.sent, counts.echoes, counts.news, counts.pongs, counts.reconnects)
    layer:Close(true)
    layer = nil
end

return net
