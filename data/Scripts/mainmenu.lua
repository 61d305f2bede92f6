-- The main menu's script: while its screen is active it draws it every frame,
-- names the profile and its money, and answers its buttons, "start" (the
-- race begins), "profile", "saves", "shop", "records" and "options" (their
-- screens open) and
-- "quit" (the game ends), and the arrow keys ("menu_up" comes from the Down
-- key and moves the focus to the next button, "menu_down" from the Up key to
-- the one before); Enter presses the focused button, which is the first one
-- when the menu opens, whatever the mouse hovered.
dofile("Data\\Scripts\\menuscreen.lua")

local screen = nil

-- The level stands behind the menu, its car held at the start (or where the
-- last race left it): the race starts from the start line, its clock from
-- this press.
local function StartRace()
  CloseMenuScreen()
  SendCommandByName("main", "race", "1")
  SendCommandByName("main", "restart", "")
end

local function Open(name)
  CloseMenuScreen()
  SendCommandByName("main", "open", name)
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    SetText(screen, "profile", string.format("%s, money %.0f", GetProfileName(), GetMoney()))
  end,
  button = function(name)
    if name == "start" then
      StartRace()
    elseif name == "profile" or name == "saves" or name == "shop" or name == "records"
        or name == "options" then
      Open(name)
    elseif name == "quit" then
      KillAllTasks()
    end
  end,
})
