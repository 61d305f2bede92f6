-- The loop of a menu screen's script (loaded with dofile): it keeps the
-- screen's handle while the screen is active ("add_object" to
-- "delete_object") and draws it each frame, puts the keyboard focus on the
-- first button when the screen comes and moves it with the arrow keys
-- ("menu_up" comes from the Down key), ticks when the mouse comes over a
-- button ("mouse_button_over"), and hands the rest to the handlers:
-- open(screen) when the screen comes, button(name), escape(), backspace(),
-- and any other command by its name with its parameters; the commands in
-- handlers.always are answered whether the screen is up or not.
function RunMenuScreen(handlers)
  local screen = nil
  while true do
    while SetNextCommand(globalObject) do
      local command = GetCurrentCommand(globalObject)
      if command == "add_object" then
        screen = StringToPointer(GetCurrentParams(globalObject))
        DeselectCurrentButton(screen)
        IMenuRight()
        if handlers.open then
          handlers.open(screen)
        end
      elseif command == "delete_object" then
        screen = nil
      elseif handlers.always and handlers.always[command] then
        handlers.always[command](GetCurrentParams(globalObject))
      elseif screen and command == "menu_up" then
        IMenuRight()
      elseif screen and command == "menu_down" then
        IMenuLeft()
      elseif screen and command == "button" then
        handlers.button(GetCurrentParams(globalObject))
      elseif screen and command == "mouse_button_over" then
        PlaySpecialSound("tick")
      elseif screen and command == "standart_action" then
        local key, state = GetCurrentParams(globalObject)
        if state == "1" and handlers[key] then
          handlers[key]()
        end
      elseif screen and handlers[command] then
        handlers[command](GetCurrentParams(globalObject))
      end
    end
    if screen then
      UpdateInterface(screen)
    end
    Update()
  end
end

-- Closes the screen and has "main" open the main menu.
function BackToMainMenu(screen)
  DeactivateInterface(screen)
  SendCommandByName("main", "open", "mainmenu")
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
