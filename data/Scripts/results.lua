-- The race's result screen: "main" opens it and sends "result" with the
-- kind ("finish", "timeup" or "destroyed": the car was shot to pieces), the seconds, the medal (0 gold to 2 bronze,
-- 4 none), the money won and the money; the level's best medal and time
-- come from the profile's medal table. "next" goes on to the next race
-- after a finish, or runs the same race again ("Try again") after the time
-- ran out or the car was destroyed; "menu" or Escape go back to the main
-- menu. The first press closes the screen: a second quick one does nothing.
dofile("Data\\Scripts\\menuscreen.lua")

local kTitleCharacters = 12
local kMedalNames = { [0] = "gold", [1] = "silver", [2] = "bronze" }
local screen = nil
local finished = false

local function Centred(text)
  return string.rep(" ", math.floor((kTitleCharacters - string.len(text)) / 2)) .. text
end

-- Cut to the hundredth as the race's log line and panel show it.
local function Clock(seconds)
  return string.format("%d:%02d.%02d", GetFormattedTime(tonumber(seconds) or 0))
end

local function Show(kind, seconds, medal, reward, money)
  finished = kind == "finish"
  if finished then
    SetText(screen, "title", Centred("FINISH!"))
    SetText(screen, "time", "Time: " .. Clock(seconds))
    SetTextString(screen, "next_label", "results_next")
  elseif kind == "destroyed" then
    SetText(screen, "title", Centred("DESTROYED"))
    SetText(screen, "time", "Time: " .. Clock(seconds))
    SetTextString(screen, "next_label", "results_retry")
  else
    SetText(screen, "title", Centred("TIME UP"))
    SetText(screen, "time", "Time: over " .. Clock(GetMedalTime(2)))
    SetTextString(screen, "next_label", "results_retry")
  end
  SetTextString(screen, "medal", "results_medal" .. (medal or "4"))
  SetText(screen, "reward", "Won: " .. (reward or "0"))
  SetText(screen, "money", string.format("Money: %.0f", tonumber(money) or 0))
  local bestTime, bestMedal = GetLevelMedalTime(GetCurrentMission() - 1)
  if bestMedal and bestMedal < 4 then
    SetText(screen, "best", "Best: " .. Clock(bestTime) .. " " .. kMedalNames[bestMedal])
  else
    SetText(screen, "best", "Best: none yet")
  end
end

local function Leave(command)
  CloseMenuScreen()
  if command == "menu" then
    SendCommandByName("main", "menu", "")
  elseif finished then
    SendCommandByName("main", "next", "")
  else
    SendCommandByName("main", "restart", "")
    SendCommandByName("main", "race", "1")
  end
end

RunMenuScreen({
  open = function(handle) screen = handle end,
  result = Show,
  escape = function() Leave("menu") end,
  button = Leave,
})
