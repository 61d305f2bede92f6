// Marks on the ground (scorches, splashes): blended by alpha over the ground,
// lit like the ground, writing no depth so they never hide what stands on them.
parameter texture tex0

technique spot
  pass p0
    zwriteenable false
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha
    cullmode none
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
