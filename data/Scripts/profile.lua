-- The new-profile screen: the typed characters ("key" with the character's
-- code) go into the name box, Backspace takes the last one back. "ok" with a
-- name starts the profile: the name, the car, a first save in a free slot,
-- the starting setup and money, the first race. "back" or Escape keep the
-- profile as it was.
local kStartMoney = 1000
local screen = nil

local function Leave()
  DeactivateInterface(screen)
  SendCommandByName("main", "open", "mainmenu")
end

local function StartProfile()
  local name = GetEditBoxText(screen, "name")
  if not name or name == "" then
    return
  end
  SetProfileName(name)
  NewPlayer(GetPlayerName())
  InitPlayer()
  SetMoney(kStartMoney)
  SetCurrentMission(1)
  Leave()
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      screen = StringToPointer(GetCurrentParams(globalObject))
      SetEditBoxText(screen, "name", "")
      DeselectCurrentButton(screen)
      IMenuRight()
    elseif command == "delete_object" then
      screen = nil
    elseif screen and command == "key" then
      EditBoxProcessKey(screen, "name", tonumber(GetCurrentParams(globalObject)) or 0)
    elseif screen and command == "standart_action" then
      local key, state = GetCurrentParams(globalObject)
      if key == "backspace" and state == "1" then
        EditBoxProcessKey(screen, "name", 8)
      elseif key == "escape" and state == "1" then
        Leave()
      end
    elseif screen and command == "menu_up" then
      IMenuRight()
    elseif screen and command == "menu_down" then
      IMenuLeft()
    elseif screen and command == "button" then
      local button = GetCurrentParams(globalObject)
      if button == "ok" then
        StartProfile()
      elseif button == "back" then
        Leave()
      end
    end
  end
  if screen then
    UpdateInterface(screen)
  end
  Update()
end
