// Glowing sprites of explosions: the texture times the vertex colour is
// added to the frame. Unlit, no fog, writes no depth, both faces drawn.
parameter texture tex0

technique add
  pass p0
    lighting false
    fogenable false
    zwriteenable false
    alphablendenable true
    srcblend srcalpha
    destblend one
    cullmode none
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
