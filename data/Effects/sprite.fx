// Sprites: unlit, texture 0 times the vertex colour, blended by the
// texture's alpha times the vertex alpha, not writing depth.
parameter texture tex0

technique fixed
  pass p0
    lighting false
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha
    zwriteenable false
    stage 0 alphaop modulate
