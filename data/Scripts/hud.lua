-- The race's panel: armour, engine heat, the car's weapons, ammunition,
-- mines and super-weapon charges, the race's time, the kills and the money
-- as the score. Activating the panel screen hands this script its handle
-- ("add_object"); the level tells the group "action_listener" the player's
-- car ("player_car") when a race starts again. Either shows the car's setup.
-- While the race runs ("racing" from the main script, "1" or "0") the panel
-- follows the car and the clock every frame and is drawn; under a menu it is
-- not.
local screen = nil
local racing = false

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      screen = StringToPointer(GetCurrentParams(globalObject))
    end
    if screen and (command == "add_object" or command == "player_car") then
      InitGameInterface(screen)
    elseif command == "racing" then
      racing = GetCurrentParams(globalObject) == "1"
    end
  end
  if screen and racing then
    UpdateGameInterface(screen)
    UpdateTime(screen)
    -- The race's time, cut to the hundredth as the log and the result show it.
    SetText(screen, "time", string.format("%d:%02d.%02d", GetTime()))
    UpdateScore(screen, GetMoney and GetMoney() or 0)
    UpdateInterface(screen)
  end
  Update()
end
