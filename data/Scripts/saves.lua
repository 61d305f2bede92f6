-- The save screen: the six slots by the profile each holds, "- empty -" for
-- a free one and "- damaged -" for a file that is no save (the game never
-- writes over it). A slot's button loads its profile and goes back to the
-- menu; "save" writes the current profile to its slot, or to a free one when
-- it has none yet. A save never replaces another profile's: with every slot
-- taken the screen asks which one to give up, the next slot pressed is
-- emptied and takes the save, and "back" or Escape keep them all. The
-- command "choose" (after a new profile found no free slot) asks at once.
dofile("Data\\Scripts\\menuscreen.lua")

local screen = nil
local names = {}
local states = {}
-- Waiting for the slot the save replaces.
local choosing = false

local function ShowSlots()
  local count
  count, names, states = GetSaves()
  for i = 1, count do
    local label = "slot" .. i .. "_label"
    if states[i] == "saved" then
      SetText(screen, label, names[i])
    elseif states[i] == "damaged" then
      SetTextString(screen, label, "saves_damaged")
    else
      SetTextString(screen, label, "saves_empty")
    end
  end
  SetTextString(screen, "hint", choosing and "blank" or "saves_hint")
  SetTextString(screen, "choose", choosing and "saves_choose" or "blank")
end

local function Leave()
  choosing = false
  BackToMainMenu()
end

-- The game now plays a profile the player chose: each race's end saves it.
local function ProfileChosen()
  SendCommandByName("main", "profile", "")
end

local function Save()
  choosing = not SaveGame()
  if not choosing then
    ProfileChosen()
  end
  ShowSlots()
end

local function Pressed(button)
  local slot = tonumber(string.match(button, "^slot(%d)$"))
  if slot and choosing then
    DeleteSave("save" .. (slot - 1) .. ".sav")
    Save()
  elseif slot then
    if states[slot] == "saved" then
      LoadGame("save" .. (slot - 1) .. ".sav")
      ProfileChosen()
      Leave()
    end
  elseif button == "save" then
    Save()
  elseif button == "back" and choosing then
    choosing = false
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
  choose = function()
    choosing = true
    ShowSlots()
  end,
  escape = function() Pressed("back") end,
  button = Pressed,
})
