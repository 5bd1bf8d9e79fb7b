-- The player: a login through the platform SDK (the demo's simulated native side
-- answers from demo/sdk-profile.json), the platform and device the SDK reports, a role
-- created on the village's server and the event logs of the way in; the native side
-- answers the entry with a message of its own, which reaches AndroidCallBack.

local say = require("game.say")

local player = {}

local SERVER_ID, SERVER_NAME = "1", "月光村"

local account

local function enter(user)
    account = user
    local platform, device = moon.PlatformUtil.GetPlatformInfo(), moon.PlatformUtil.GetDeviceInfo()
    say("player: %s (uid %s) logged in on platform %s, channel %s, raw id: %s; device %s, %s; server %s",
        user.name, user.uid, platform.kxpid, platform.channelKX,
        tostring(moon.SpecialApiUtil.IsKXPidRaw(platform.kxpid)), device.deviceName, device.osVersion, SERVER_NAME)
    moon.FLog.logLoginFinish(user.uid)
    moon.FLog.logSelectServer("0", user.name, SERVER_ID)
    local role = moon.KXRole()
    role.roleId, role.roleName, role.roleLevel, role.serverId = user.uid .. "01", user.name, "1", SERVER_ID
    moon.FLog.logCreateRole(role.roleId, role.roleName, SERVER_ID, SERVER_NAME)
    moon.FLog.logEnterGame(role.roleId, role.roleName, role.roleLevel, SERVER_ID, SERVER_NAME)
    say("player: role %s", role:toJson())
    moon.TLog.SendLog(1001, "entered " .. SERVER_NAME, function(code, msg)
        say("player: the SDK's telemetry log answered %d (%s)", code, msg or "")
    end)
end

function player.Login()
    moon.KXSDK.invoke("login", moon.KXParam(), function(code, msg, data)
        local login = moon.OauthInfo(data)
        if code == moon.LoginStateCode.LOGIN_SUCC and login:isOauthSucc() then
            enter(login.content)
        else
            say("player: login failed: %d %s", code, msg or "")
        end
    end)
    say("player: logging in through the platform SDK")
end

-- A text the native side sent the scripts.
function player.OnNative(param)
    say("player: the native side says \"%s\"", param)
end

function player.Name()
    return account and account.name or "nobody"
end

return player
