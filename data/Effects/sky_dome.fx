// The sky dome: its vertex colours (the keyframe's bands and the sun's glow)
// times the dome texture, unlit and unfogged, behind everything: it neither
// tests nor writes depth.
parameter texture tex0

technique dome
  pass p0
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    cullmode none
    sampler 0 addressv clamp
