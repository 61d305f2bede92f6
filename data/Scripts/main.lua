-- The demo's main script: the menu camera looks along +x from the origin; a
-- car turns slowly in front of it between a crate and a lamp post, all drawn
-- every frame on layer 19 while the picture fades in and the demo music
-- loops. Each frame it takes the commands sent to it, then hands the frame
-- back to the engine.
PlayMusic("demo.ogg")
SetDefaultCamera()
SetFade(0)

local layer = 19
local car = LoadRenderObject("car.rdf", layer)
local crate = LoadRenderObject("crate.rdf", layer)
local lamp = LoadRenderObject("lamppost.rdf", layer)

-- Ground level below the eye, so the models are seen a little from above.
local ground = -1.6
SetPTransformation(crate, 8, 3, ground, 0, 0, 0.4)
SetPTransformation(lamp, 7.5, -4, ground, 0, 0, 0)

local turn = 0
local fade = 0
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
  end
  local dt = GetDeltaTime()
  -- About one turn in 25 seconds, about the vertical (z) axis.
  turn = turn + dt * 0.25
  SetPTransformation(car, 9, 0, ground, 0, 0, turn)
  if fade < 1 then
    fade = math.min(1, fade + dt * 0.7)
    SetFade(fade)
  end
  DrawDynamicObject(car)
  DrawDynamicObject(crate)
  DrawDynamicObject(lamp)
  Update()
end
