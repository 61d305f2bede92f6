-- The demo's main script: starts the demo music (it loops), takes the
-- commands sent to it each frame, then hands the frame back to the engine.
PlayMusic("demo.ogg")
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
  end
  Update()
end
