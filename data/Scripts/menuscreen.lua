-- The loop of a menu screen's script (loaded with dofile): it keeps the
-- screen's handle while the screen is up ("add_object", until the script
-- closes it with CloseMenuScreen or "delete_object" comes) and draws it each
-- frame, hands the rest to the handlers: open(screen) when the screen comes
-- (then the keyboard focus goes to its first shown button), button(name),
-- escape(), backspace(), and any other command by its name with its
-- parameters; the commands in handlers.always are answered whether the
-- screen is up or not. It ticks when the mouse comes over a button
-- ("mouse_button_over") and moves the focus with the arrow keys ("menu_up"
-- comes from the Down key).
-- A screen acts on the first button press of a frame only, and on nothing
-- once it is closed: presses queued behind the one that closed or changed
-- it were aimed at a screen the player no longer sees (two quick Returns on
-- the results would otherwise skip a level).
local menuScreen = nil

-- The keyboard focus on the first shown button, whatever the mouse hovered.
function FocusFirstButton(screen)
  DeselectCurrentButton(screen)
  IMenuRight()
end

-- Takes the screen down; its script hears nothing more but handlers.always
-- until it comes up again.
function CloseMenuScreen()
  DeactivateInterface(menuScreen)
  menuScreen = nil
end

-- Closes the screen and has "main" open the main menu.
function BackToMainMenu()
  CloseMenuScreen()
  SendCommandByName("main", "open", "mainmenu")
end

-- A command to the screen while it is up, other than a button press.
local function Answer(handlers, command)
  if command == "menu_up" then
    IMenuRight()
  elseif command == "menu_down" then
    IMenuLeft()
  elseif command == "mouse_button_over" then
    PlaySpecialSound("tick")
  elseif command == "standart_action" then
    local key, state = GetCurrentParams(globalObject)
    if state == "1" and handlers[key] then
      handlers[key]()
    end
  elseif handlers[command] then
    handlers[command](GetCurrentParams(globalObject))
  end
end

function RunMenuScreen(handlers)
  while true do
    local pressed = false
    while SetNextCommand(globalObject) do
      local command = GetCurrentCommand(globalObject)
      if command == "add_object" then
        menuScreen = StringToPointer(GetCurrentParams(globalObject))
        if handlers.open then
          handlers.open(menuScreen)
        end
        FocusFirstButton(menuScreen)
      elseif command == "delete_object" then
        menuScreen = nil
      elseif handlers.always and handlers.always[command] then
        handlers.always[command](GetCurrentParams(globalObject))
      elseif menuScreen and command == "button" then
        if not pressed then
          pressed = true
          handlers.button(GetCurrentParams(globalObject))
        end
      elseif menuScreen then
        Answer(handlers, command)
      end
    end
    if menuScreen then
      UpdateInterface(menuScreen)
    end
    Update()
  end
end

-- The buttons of a screen that turns pages: "prev" and "next" turn it by one
-- (turn(-1), turn(1)), "back" leaves (leave()). True when the name was one of
-- them.
function PageButton(name, turn, leave)
  if name == "prev" then
    turn(-1)
  elseif name == "next" then
    turn(1)
  elseif name == "back" then
    leave()
  else
    return false
  end
  return true
end
