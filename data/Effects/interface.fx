// Interface screens, their texts and cursors: texel for texel (point
// sampling, no mipmaps), the texture times the vertex colour, blended by its
// alpha over the frame; unlit, unfogged, in front of everything and never
// writing depth.
parameter texture tex0

technique screen
  pass p0
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
    sampler 0 minfilter point
    sampler 0 magfilter point
    sampler 0 mipfilter none
    sampler 0 addressu clamp
    sampler 0 addressv clamp
