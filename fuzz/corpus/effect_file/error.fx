// Drawn where an effect file could not be compiled: flat magenta, unlit,
// untextured, so the broken material stands out.
technique error
  pass p0
    lighting false
    fogenable false
    texturefactor 0xFFFF00FF
    stage 0 colorop selectarg1
    stage 0 colorarg1 tfactor
    stage 0 alphaop selectarg1
    stage 0 alphaarg1 tfactor
