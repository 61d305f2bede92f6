-- The race's panel: armour, engine heat, the car's weapons, ammunition,
-- mines and super-weapon charges, the race clock, the kills and the money as
-- the score. Activating the panel screen hands this script its handle
-- ("add_object"); the level tells the group "action_listener" the player's
-- car ("player_car") when a race starts again, and "gamemenu" passes on the
-- game's "init_game_interface" and "update_game_interface". They show the
-- car's setup;
-- every frame the panel follows the car and the clock and is drawn.
local screen = nil

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      screen = StringToPointer(GetCurrentParams(globalObject))
    end
    if screen and (command == "add_object" or command == "player_car"
        or command == "init_game_interface") then
      InitGameInterface(screen)
    elseif screen and command == "update_game_interface" then
      UpdateGameInterface(screen)
    end
  end
  if screen then
    UpdateGameInterface(screen)
    UpdateTime(screen)
    UpdateScore(screen, GetMoney and GetMoney() or 0)
    UpdateInterface(screen)
  end
  Update()
end
