// Soft particles (smoke, dust): the texture times the vertex colour, alpha
// included, blended over the frame by that alpha. Unlit, writes no depth,
// both faces drawn.
parameter texture tex0

technique blend
  pass p0
    lighting false
    zwriteenable false
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha
    cullmode none
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
