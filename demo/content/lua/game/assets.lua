-- The demo's bundles through the asset manager: the village bundle, which needs the
-- shared bundle (the loader opens that first) and holds a template whose picture comes
-- from it, and the harbour bundle, which only the
-- server has until the game asks for it (the loader downloads it, checks its CRC-32
-- and keeps it in the out dir).

local say = require("game.say")

local assets = {}

-- The bundles only the server has, fetched in the background while the game runs.
function assets.StartBackground()
    local manager = moon.ResourceManager.Instance
    local info = manager.updateInfo
    say("assets: background download of %d server-only bundle(s), %d KB", info.AllCount, info.AllSize)
    manager:StartXia(2)
    -- The utility API: the loader's count leaves the background download out, and an
    -- empty multi-load answers before it returns.
    local util = moon.LuaCallHostUtil
    local answered = false
    util.LoadMultAssets({}, function() answered = true end, 1, false)
    say("assets: LuaCallHostUtil: %d bundle load(s) running beside the download, empty multi-load answered: %s",
        util.CurrDownNum(), tostring(answered))
end

function assets.BackgroundDone()
    local info = moon.ResourceManager.Instance.updateInfo
    return info.CurrCount, info.AllCount
end

function assets.Load()
    local manager = moon.ResourceManager.Instance
    -- The fonts were set up before the scripts started: the launcher's game font, and the
    -- font template's fonts by name (an unknown name falls back to the game font).
    local gameFont = moon.CommonUtil.GameFont
    say("assets: game font %s; GetFont('gamefont') is %s, GetFont('serif') falls back to %s",
        gameFont and gameFont.name or "missing", moon.CommonUtil.GetFont("gamefont").name,
        moon.CommonUtil.GetFont("serif").name)
    -- The launcher's font bundle was open before the game began; the asset manager has it.
    manager:LoadAsset("lib/ttffont/gamefont.ab", function(font, path)
        say("assets: %s is the launcher's font, %s (%d bytes), loaded once for both", path,
            font and font.name or "missing", font and #font.bytes or 0)
    end, 1)
    manager:LoadAsset("ui/village", function(bundle, path)
        if not bundle then
            say("assets: %s did not load", path)
            return
        end
        say("assets: %s is open beside its dependency common/shared.ab (loaded: %s) and holds %s",
            path, tostring(manager.haveLoadDic["common/shared.ab"] ~= nil),
            table.concat(bundle:GetAllAssetNames(), ", "))
        say("assets: its welcome text: %s", bundle:LoadAsset("welcome").text)
        local square = bundle:LoadAsset("square"):Instantiate(nil)
        say("assets: the template 'square' built %s with its child %s, whose picture is the shared bundle's emblem",
            square.name, square.transform:GetChild(0).sceneObject.name)
        -- A translated build swaps the sign's text and picture for its own.
        moon.LangUtil.HandlerPrefab(square)
        local sign = square.transform:Find("Sign").sceneObject
        local emblem = sign:GetComponent("RawImage").texture
        say("assets: the sign reads \"%s\" under a %dx%d emblem", sign:GetComponent("Text").text, emblem.width,
            emblem.height)
        -- The marker's icon comes from the atlas "icons", loaded on first use; the preload
        -- joins that load and answers after the sprite is on.
        local marker = square.transform:Find("Marker").sceneObject:GetComponent("Image")
        moon.AtlasUtil.SetSprite(marker, "icons", "house", true)
        moon.AtlasUtil.PreloadAtlas("icons", function(atlas, atlasPath)
            local sprite = marker.sprite
            say("assets: atlas %s (%s) gave the marker its sprite %s, %s", atlasPath, atlas and "open" or "missing",
                sprite and sprite.name or "none", sprite and sprite.textureName or "-")
            -- A locked square: grey, and deaf to the pointer; then unlocked again.
            moon.GrayUtil.Gray(square, true, false)
            local grayShader = marker.material and marker.material.shader
            say("assets: greyed the square: the marker draws with %s from %s, pointer hits %s",
                grayShader and grayShader.shaderName or "no shader", moon.GrayUtil.GrayShaderPath,
                marker.raycastTarget and "on" or "off")
            moon.GrayUtil.Gray(square, false, false)
            say("assets: and back: default material %s, pointer hits %s", tostring(marker.material == nil),
                marker.raycastTarget and "on" or "off")
        end)
    end, 1)
    manager:LoadAsset("ui/harbour", function(text, path)
        if not text then
            say("assets: %s did not load", path)
            return
        end
        say("assets: %s came from the server, checked and kept: %s", path, text.text)
    end, 0)
end

return assets
