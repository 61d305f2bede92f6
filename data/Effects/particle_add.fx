// Glowing particles (sparks, fire): the texture times the vertex colour
// (alpha too: the texture's alpha shapes the particle) is added to the
// frame, so overlapping particles brighten. Unlit, writes no depth, both
// faces drawn.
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
