// A sky layer (sun, stars) added to the sky behind it: the texture's colour
// weighted by its alpha and the layer's alpha (lowered while overcast). The
// vertex colour's red, green and blue are not used.
parameter texture tex0

technique add
  pass p0
    lighting false
    fogenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend srcalpha
    destblend one
    stage 0 colorop selectarg1
    stage 0 colorarg1 texture
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
