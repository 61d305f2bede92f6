-- The demo's main script: the menu camera looks along +x from the origin; a
-- car turns slowly in front of it with its wheels spinning, between a crate
-- whose lid opens and shuts and a lamp post, with a flag waving behind them,
-- all drawn every frame on layer 19 while the picture fades in and the demo
-- music loops. Each frame it takes the commands sent to it, then hands the
-- frame back to the engine.
PlayMusic("demo.ogg")
SetDefaultCamera()
SetFade(0)

local layer = 19
local car = LoadRenderObject("car.rdf", layer)
local crate = LoadRenderObject("crate.rdf", layer)
local lamp = LoadRenderObject("lamppost.rdf", layer)
local flag = LoadRenderObject("flag.rdf", layer)

-- Ground level below the eye, so the models are seen a little from above.
local ground = -1.6
SetPTransformation(crate, 8, 3, ground, 0, 0, 0.4)
SetPTransformation(lamp, 7.5, -4, ground, 0, 0, 0)
SetPTransformation(flag, 12, 6.5, ground, 0, 0, 0)

-- Part animations run as tasks of active objects.
ActivateObject(car, 200)
ActivateObject(crate, 200)
SetAnimation(car, "wheel_spin", 1, 0, -1, nil)
-- The lid opens and shuts every three seconds.
local lidOpen = false
local lidTimer = 1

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
  lidTimer = lidTimer - dt
  if lidTimer <= 0 then
    lidOpen = not lidOpen
    SetAnimation(crate, lidOpen and "open" or "close", 1, 1, -1, nil)
    lidTimer = 3
  end
  if fade < 1 then
    fade = math.min(1, fade + dt * 0.7)
    SetFade(fade)
  end
  DrawDynamicObject(car)
  DrawDynamicObject(crate)
  DrawDynamicObject(lamp)
  DrawDynamicObject(flag)
  Update()
end
