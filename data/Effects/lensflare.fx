// The lens flare's sprites: the texture times the vertex colour, added to the
// frame by its alpha so that the flare brightens what lies behind it; unlit,
// unfogged, in front of everything and never writing depth.
parameter texture tex0

technique flare
  pass p0
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend srcalpha
    destblend one
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
    sampler 0 minfilter linear
    sampler 0 magfilter linear
    sampler 0 mipfilter none
    sampler 0 addressu clamp
    sampler 0 addressv clamp
