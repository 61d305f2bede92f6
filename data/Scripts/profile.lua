-- The new-profile screen: the typed characters ("key" with the character's
-- code) go into the name box, Backspace takes the last one back. "ok" with a
-- name starts the profile: the name, the car, a first save in a free slot,
-- the starting setup and money, the first race; with every slot taken the
-- Saves screen asks which one to replace. "back" or Escape keep the profile
-- as it was.
dofile("Data\\Scripts\\menuscreen.lua")

local kStartMoney = 1000
local screen = nil

local function StartProfile()
  local name = GetEditBoxText(screen, "name")
  if not name or name == "" then
    return
  end
  SetProfileName(name)
  local saved = NewPlayer(GetPlayerName())
  InitPlayer()
  SetMoney(kStartMoney)
  SetCurrentMission(1)
  -- From now on each race's end saves the profile.
  SendCommandByName("main", "profile", "")
  if saved then
    BackToMainMenu()
  else
    CloseMenuScreen()
    SendCommandByName("main", "open", "saves,choose")
  end
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    SetEditBoxText(screen, "name", "")
  end,
  key = function(code) EditBoxProcessKey(screen, "name", tonumber(code) or 0) end,
  backspace = function() EditBoxProcessKey(screen, "name", 8) end,
  escape = BackToMainMenu,
  button = function(name)
    if name == "ok" then
      StartProfile()
    elseif name == "back" then
      BackToMainMenu()
    end
  end,
})
