// The volume clouds: soft atlas cells times their shaded vertex colours,
// blended far to near (the sky sorts them) without writing depth.
parameter texture tex0

technique clouds
  pass p0
    lighting false
    fogenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha
    stage 0 colorop modulate
    stage 0 colorarg1 texture
    stage 0 colorarg2 diffuse
    stage 0 alphaop modulate
    stage 0 alphaarg1 texture
    stage 0 alphaarg2 diffuse
    sampler 0 addressu clamp
    sampler 0 addressv clamp
