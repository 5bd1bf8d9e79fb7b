-- The village's roads: the block map of the square (a built-in resource), the way from
-- the south gate to the inn as the path finder gives it, and a courier who walks it
-- waypoint by waypoint. The river is blue: the player may wade it, automatic movement
-- may not, and no straight line between waypoints crosses it, so the way steps through
-- the water cell by cell.

local say = require("game.say")

local roads = {}

local SPEED = 4.0 -- units per second
local GATE = {3, 13}
local INN = {11, 4}

local astar = moon.AStar.Instance
local courier
local waypoints = {}
local nextWaypoint = 1
local walked = 0.0

local function cellText(x, y)
    return string.format("(%d,%d)", x, y)
end

function roads.Build()
    astar:Load("maps/village", 1001)
    say("roads: block map %s, %dx%d cells of %.1f units", astar.ResPath, astar.Width, astar.Height,
        astar:GetIdxWidth())
    local run = moon.SeekStatus.run
    local from = astar:GetVector3Pos(GATE[1], GATE[2])
    local cells = astar:GetPath(from, astar:GetVector3Pos(INN[1], INN[2]), run)
    if not cells then
        say("roads: no way from the gate to the inn")
        return
    end
    local shown = {}
    for i, cell in ipairs(cells) do
        shown[i] = cellText(cell[1], cell[2])
        waypoints[i] = astar:GetVector3Pos(cell[1], cell[2])
    end
    say("roads: from the gate %s to the inn %s: %d waypoint(s) %s", cellText(GATE[1], GATE[2]),
        cellText(INN[1], INN[2]), #cells, table.concat(shown, " "))

    local grid = require("astar")
    local dryX, dryY = grid.nearest(5, 8, moon.SeekStatus.auto_run)
    say("roads: the river at (5,8) blocks the player: %s, automatic movement: %s; nearest dry cell %s",
        tostring(grid.blocked(5, 8, run)), tostring(grid.blocked(5, 8, moon.SeekStatus.auto_run)),
        cellText(dryX, dryY))
    say("roads: the green square is a safety area: %s; the bushes are a hiding place: %s",
        tostring(astar:IsSafetyArea(astar:GetVector3Pos(4, 5))),
        tostring(astar:IsHidingPlace(astar:GetVector3Pos(20, 4))))

    courier = moon.SceneObject("Courier")
    courier.transform.localPosition = from
end

function roads.Step(deltaTime)
    if nextWaypoint > #waypoints then return end
    local position = courier.transform.localPosition
    local step = SPEED * deltaTime
    while step > 0 and nextWaypoint <= #waypoints do
        local target = waypoints[nextWaypoint]
        local dx, dz = target.x - position.x, target.z - position.z
        local distance = math.sqrt(dx * dx + dz * dz)
        if distance > step then
            position = position + moon.Vector3(dx, 0, dz) * (step / distance)
            walked = walked + step
            step = 0
        else
            position = target
            walked = walked + distance
            step = step - distance
            say("roads: the courier reached waypoint %d of %d at %s after %.1f units", nextWaypoint, #waypoints,
                tostring(target), walked)
            if nextWaypoint == #waypoints then say("roads: %s", "信使到达了客栈") end
            nextWaypoint = nextWaypoint + 1
        end
    end
    courier.transform.localPosition = position
end

function roads.Walked()
    return walked, nextWaypoint > #waypoints and #waypoints > 0
end

return roads
