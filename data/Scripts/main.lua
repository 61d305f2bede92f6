-- The demo's main script: takes the commands sent to it each frame, then
-- hands the frame back to the engine.
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
  end
  Update()
end
