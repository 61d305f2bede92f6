-- The main menu's script: while its screen is active it draws it every frame,
-- names the profile and its money, and answers its buttons, "start" (the
-- race begins), "profile", "saves" and "shop" (their screens open) and
-- "quit" (the game ends), and the arrow keys ("menu_up" comes from the Down key and moves the
-- focus to the next button, "menu_down" from the Up key to the one before);
-- Enter presses the focused button.
local screen = nil

-- The keyboard focus on the first button, whatever the mouse hovered when
-- the screen opened.
local function FocusFirstButton()
  DeselectCurrentButton(screen)
  IMenuRight()
end

-- The level already stands behind the menu, its countdown run out: the race
-- starts again from the start line, so its clock counts from this press.
local function StartRace()
  DeactivateInterface(screen)
  SendCommandByName("main", "race", "1")
  SendCommandByName("main", "restart", "")
end

local function ShowProfile()
  SetText(screen, "profile",
          string.format("%s, money %.0f", GetProfileName(), GetMoney()))
end

local function Open(name)
  DeactivateInterface(screen)
  SendCommandByName("main", "open", name)
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      screen = StringToPointer(GetCurrentParams(globalObject))
      FocusFirstButton()
      ShowProfile()
    elseif command == "delete_object" then
      screen = nil
    elseif screen and command == "menu_up" then
      IMenuRight()
    elseif screen and command == "menu_down" then
      IMenuLeft()
    elseif screen and command == "button" then
      local name = GetCurrentParams(globalObject)
      if name == "start" then
        StartRace()
      elseif name == "profile" or name == "saves" or name == "shop" then
        Open(name)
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
