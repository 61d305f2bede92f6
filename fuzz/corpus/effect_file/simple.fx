// The plain material: the device's default states, lit, fogged, texture 0
// times the lit colour. Also what replaces any effect file that is missing.
parameter texture tex0

technique fixed
  pass p0
