-- The race's messages: the level and the cars send "show_message" with a
-- short text ("finish!", "flip!", ...), and "redraw_abilities" when the
-- car's special abilities change (shown as a message too); it shows for three seconds of game
-- time on the message screen, in capitals, centred in the screen's line of
-- 24 characters of the fixed-width font by leading blanks.
local kSeconds = 3
local kCharacters = 24
local screen = nil
local left = 0

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      screen = StringToPointer(GetCurrentParams(globalObject))
    elseif screen and command == "redraw_abilities" then
      local count, most = ActivateAbilities()
      if count then
        SendCommandByName("game_interface", "show_message",
                          string.format("abilities %d of %d", count, most))
      end
    elseif screen and command == "show_message" then
      local text = string.sub(string.upper(GetCurrentParams(globalObject) or ""), 1, kCharacters)
      local blanks = math.floor((kCharacters - string.len(text)) / 2)
      SetText(screen, "message", string.rep(" ", blanks) .. text)
      left = kSeconds
    end
  end
  if screen and left > 0 then
    left = left - GetDeltaTime()
    UpdateInterface(screen)
  end
  Update()
end
