-- The demo car's weapons: the script of its machine gun ("mgun" in
-- gaz_3110_main.rdf), so it runs once the car is made. It takes the car's
-- handle from "player_car" and the keys from "key_action" (it is in the group
-- "action_listener"; the parameters are the action and "1" when the key goes
-- down, "0" when it comes up): "fire" holds the trigger, "prev_weapon" and
-- "next_weapon" take the previous or next weapon, "super_weapon" spends a
-- super-weapon charge of the setup on the flash, "mine" drops a mine behind
-- the car while the car carries any. Every frame it aims the
-- weapon down the road (the track runs along +x); the weapon fires while the
-- trigger is held, until its load is spent. The keys count only while the
-- race runs: the main script says so ("racing" with "1" or "0"), and a menu
-- coming up lets go of the trigger.

local kAimAhead = 100

local car = nil
local firing = false
local racing = false

local function KeyAction(action, state)
  local down = state == "1"
  if action == "fire" then
    firing = down
    if down then
      PlayerShot()
    end
    SetShot(car, down)
  elseif action == "mine" then
    SetMineShot(car, down)
  elseif down and action == "prev_weapon" then
    SetPrevWeapon(car)
    SetShot(car, firing)
  elseif down and action == "next_weapon" then
    SetNextWeapon(car)
    SetShot(car, firing)
  elseif down and action == "super_weapon" then
    SmartBomb()
  end
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "player_car" then
      car = StringToPointer(GetCurrentParams(globalObject))
      firing = false
      -- The car's setup carries the machine gun in its second slot.
      SetNextWeapon(car)
    elseif command == "racing" then
      racing = GetCurrentParams(globalObject) == "1"
      if not racing and car then
        firing = false
        SetShot(car, false)
      end
    elseif command == "key_action" and car and racing then
      KeyAction(GetCurrentParams(globalObject))
    end
  end
  if car then
    local x, y, z = GetPlayerPosition()
    SetWeaponPos(x + kAimAhead, y, z, nil)
  end
  Update()
end
