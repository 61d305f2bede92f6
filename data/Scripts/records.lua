-- The best results: one level's table at a time (best-result tables 1 to 3,
-- one per level), seven names and times (minutes, seconds and hundredths as
-- the race's panel and result show them), the kills of the game under them.
-- A finish that makes a level's table is entered there under the profile's
-- name when the next race starts ("main" does that). Left and Right
-- ("menu_left", "menu_right"), or the "<" and ">" buttons, turn to the other
-- levels; "back" and Escape go back to the menu.
dofile("Data\\Scripts\\menuscreen.lua")

local kLevels = 3
local kRows = 7
local screen = nil
local level = 1

-- A table's time ("MM:SS:HH") as the race shows one ("M:SS.HH").
local function Clock(time)
  local minutes, seconds, hundredths = string.match(time, "^(%d+):(%d+):(%d+)$")
  return string.format("%d:%02d.%02d", minutes, seconds, hundredths)
end

local function Show()
  SetText(screen, "title", "Records, level " .. level)
  local records = GetRecords(level)
  for row = 1, kRows do
    local record = records[row]
    if record and record[1] ~= "" then
      SetText(screen, "row" .. row, string.format("%d. %-16s %s", row, record[1], Clock(record[2])))
    else
      SetText(screen, "row" .. row, string.format("%d. -", row))
    end
  end
  SetText(screen, "kills", string.format("Kills this game: %d", GetScore()))
end

local function Turn(step)
  level = (level - 1 + step) % kLevels + 1
  Show()
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    level = math.max(1, math.min(kLevels, GetCurrentMission()))
    Show()
  end,
  menu_left = function() Turn(-1) end,
  menu_right = function() Turn(1) end,
  escape = BackToMainMenu,
  button = function(name)
    PageButton(name, Turn, BackToMainMenu)
  end,
})
