// A sky layer that is out of its time (stars by day, the sun by night): added
// at an eighth of its brightness, so that it fades into a bright sky.
parameter texture tex0

technique dim
  pass p0
    lighting false
    fogenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend srcalpha
    destblend one
    texturefactor 0xFF202020
    stage 0 colorop modulate
    stage 0 colorarg1 texture
    stage 0 colorarg2 tfactor
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
