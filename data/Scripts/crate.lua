-- The crates' script (every crate of the level carries it): a shot that
-- hits a crate sends "damage" with the amount; the script writes each hit to
-- the log with the crates' total.

local total = 0

while true do
  while SetNextCommand(globalObject) do
    if GetCurrentCommand(globalObject) == "damage" then
      local amount = tonumber(GetCurrentParams(globalObject)) or 0
      total = total + amount
      print(string.format("Crate hit: %.2f damage, %.2f in all", amount, total))
    end
  end
  Update()
end
