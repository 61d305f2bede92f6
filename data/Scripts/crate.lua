-- The crates by the road: each crate's lid swings open as the player's car
-- comes within reach along the track, and shuts once the car is well past.
-- The level hands each crate over as it becomes active ("add_object") and
-- takes it back as it leaves ("delete_object"). A shot that hits a crate
-- sends "damage" with the amount; the script writes each hit to the log with
-- the crates' total in this race (the race script says when one starts,
-- "race_start"). A rocket that strikes a crate ("shot", with the crate's
-- handle first) blows it apart: the crate is gone and its planks fly.

local kOpenAhead = 30
local kCloseBehind = 40

-- The crates by handle: true while the lid is open.
local crates = {}
local total = 0

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      crates[StringToPointer(GetCurrentParams(globalObject))] = false
    elseif command == "delete_object" then
      crates[StringToPointer(GetCurrentParams(globalObject))] = nil
    elseif command == "shot" then
      local crate = StringToPointer(string.match(GetCurrentParams(globalObject), "^[^,]+"))
      if crate and crates[crate] ~= nil then
        local x, y, z = GetPosition(crate)
        Explosion("crate_burst", x, y, z + 0.5)
        SetVisible(crate, false)
        SetCollision(crate, false)
        crates[crate] = nil
      end
    elseif command == "race_start" then
      total = 0
    elseif command == "damage" then
      local amount = tonumber(GetCurrentParams(globalObject)) or 0
      total = total + amount
      print(string.format("Crate hit: %.2f damage, %.2f in all", amount, total))
    end
  end
  local carX = GetPlayerPosition()
  for crate, open in pairs(crates) do
    local x = GetPosition(crate)
    if x and not open and carX > x - kOpenAhead and carX < x then
      StartAnimation(crate, "open", 1)
      crates[crate] = true
    elseif x and open and carX > x + kCloseBehind then
      StartAnimation(crate, "close", 1)
      crates[crate] = false
    end
  end
  Update()
end
