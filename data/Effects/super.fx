// The super weapon's flash over the whole screen: the quad's colour, from
// black to white and back, is added to the frame. Unlit, unfogged, in front
// of everything and never writing depth.
technique flash
  pass p0
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend one
    destblend one
