-- The pause screen's script. The main script opens the screen when Escape is
-- pressed during the race; while it is open the race stands still (time
-- scale 0) and the script draws it every frame and answers its buttons:
-- "continue" (or Escape again) goes back to the race, "restart" starts the
-- race again, "quit" ends the game. The arrow keys and Enter work as in the
-- main menu.
local screen = nil

-- The keyboard focus on the first button, whatever the mouse hovered when
-- the screen opened.
local function FocusFirstButton()
  DeselectCurrentButton(screen)
  IMenuRight()
end

-- A second quick press finds the screen gone and does nothing.
local function Leave(restart)
  DeactivateInterface(screen)
  screen = nil
  SetTemp(1)
  if restart then
    SendCommandByName("main", "restart", "")
  end
  SendCommandByName("main", "race", "1")
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      screen = StringToPointer(GetCurrentParams(globalObject))
      SetTemp(0)
      FocusFirstButton()
    elseif command == "delete_object" then
      screen = nil
    elseif screen and command == "menu_up" then
      IMenuRight()
    elseif screen and command == "menu_down" then
      IMenuLeft()
    elseif screen and command == "standart_action" then
      local key, state = GetCurrentParams(globalObject)
      if key == "escape" and state == "1" then
        Leave(false)
      end
    elseif screen and command == "button" then
      local name = GetCurrentParams(globalObject)
      if name == "continue" then
        Leave(false)
      elseif name == "restart" then
        Leave(true)
      elseif name == "quit" then
        KillAllTasks()
      end
    end
  end
  if screen then
    UpdateInterface(screen)
  end
  Update()
end
