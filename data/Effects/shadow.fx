// A vehicle's shadow: the car's shadow texture laid over the terrain under
// the vehicle multiplies the frame (destination x texture). Unlit, writes no
// depth, both faces drawn, clamped at the footprint's edges.
parameter texture tex0

technique multiply
  pass p0
    lighting false
    zwriteenable false
    alphablendenable true
    srcblend zero
    destblend srccolor
    cullmode none
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    stage 0 colorop selectarg1
    stage 0 colorarg1 texture
