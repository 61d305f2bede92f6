// The script the script benchmarks run: it takes every command queued for it
// (its name and parameters) and then gives back its slice.
#pragma once

inline constexpr char kCommandHandlerScript[] = R"lua(
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local x, y = GetCurrentParams(globalObject)
  end
  Update()
end
)lua";
