-- The save screen: the six slots by the profile each holds. A slot's button
-- loads its profile and goes back to the menu; "save" writes the current
-- profile to its slot (a free one, or the oldest, when it has none yet).
dofile("Data\\Scripts\\menuscreen.lua")

local screen = nil
local names = {}

local function ShowSlots()
  local count
  count, names = GetSaves()
  for i = 1, count do
    if names[i] == "" then
      SetTextString(screen, "slot" .. i .. "_label", "saves_empty")
    else
      SetText(screen, "slot" .. i .. "_label", names[i])
    end
  end
end

local function Leave()
  DeactivateInterface(screen)
  SendCommandByName("main", "open", "mainmenu")
end

local function Pressed(button)
  local slot = tonumber(string.match(button, "^slot(%d)$"))
  if slot then
    if names[slot] and names[slot] ~= "" then
      LoadGame("save" .. (slot - 1) .. ".sav")
      Leave()
    end
  elseif button == "save" then
    SaveGame()
    ShowSlots()
  elseif button == "back" then
    Leave()
  end
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    ShowSlots()
  end,
  escape = Leave,
  button = Pressed,
})
