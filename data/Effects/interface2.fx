// Interface screens whose layout asks for "smooth": as interface.fx, with the
// texture filtered, for pictures drawn larger or smaller than they are.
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
    sampler 0 minfilter linear
    sampler 0 magfilter linear
    sampler 0 mipfilter none
    sampler 0 addressu clamp
    sampler 0 addressv clamp
