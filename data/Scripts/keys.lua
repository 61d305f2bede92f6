-- The options' key bindings: the actions of Actions.cfg eight a page, each
-- with the key it is bound to. A key's button waits for the next key pressed
-- ("SetAssignKey"; the input task answers "key_assign" with its name) and
-- binds it to that action ("SetAction", which takes the key from any other
-- action that held it); "UpdateActions" keeps the bindings in Actions.cfg
-- and drives the keys by them at once. Escape while waiting keeps the old
-- key. Left and Right
-- ("menu_left", "menu_right"), or "<" and ">", turn the page; "back" and
-- Escape go back to the menu.
dofile("Data\\Scripts\\menuscreen.lua")

local kRows = 8
local kCancelKey = "Esc"
local screen = nil
local page = 1
local count = 0
local keys = {}
local labels = {}
-- The action (its index) waiting for its new key.
local waiting = nil

local function Read()
  count, keys, labels = GetActionNames()
end

local function Pages()
  return math.max(1, math.ceil(count / kRows))
end

local function Show()
  for row = 1, kRows do
    local i = (page - 1) * kRows + row
    local shown = labels[i] ~= nil
    SetWindowVisible(screen, "key" .. row, shown)
    if shown then
      SetText(screen, "action" .. row, labels[i])
      if waiting == i then
        SetTextString(screen, "key" .. row .. "_label", "keys_wait")
      else
        SetText(screen, "key" .. row .. "_label", keys[i])
      end
    else
      SetText(screen, "action" .. row, "")
      SetText(screen, "key" .. row .. "_label", "")
    end
  end
end

local function Turn(step)
  page = (page - 1 + step) % Pages() + 1
  waiting = nil
  Show()
end

local function Leave()
  waiting = nil
  BackToMainMenu()
end

local function Assigned(key)
  if not waiting then
    return
  end
  if key and key ~= "" and key ~= kCancelKey then
    SetAction(labels[waiting], key, false)
    UpdateActions()
    print(string.format("Keys: %s on %s", labels[waiting], key))
  end
  waiting = nil
  Read()
  Show()
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    page = 1
    waiting = nil
    Read()
    Show()
  end,
  menu_left = function() Turn(-1) end,
  menu_right = function() Turn(1) end,
  key_assign = Assigned,
  escape = function()
    if not waiting then
      Leave()
    end
  end,
  button = function(name)
    local row = tonumber(string.match(name, "^key(%d)$"))
    if row then
      waiting = (page - 1) * kRows + row
      SetAssignKey()
      Show()
    else
      PageButton(name, Turn, Leave)
    end
  end,
})
