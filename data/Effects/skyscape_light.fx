// The dome's second pass, over the sky and its clouds: a haze of the fog
// colour that thickens towards the horizon, so that distant clouds sink into
// the same colour as the fogged scenery below them.
glsl fragment haze
void main() {
  float height = clamp(mud_vTex0.y / 0.3, 0.0, 1.0);
  float haze = (1.0 - height) * (1.0 - height) * 0.7;
  mud_FragColor = vec4(mud_FogColor.rgb, haze);
}
end

technique haze
  pass p0
    fragment haze
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    cullmode none
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha

// Without shaders: no haze.
technique none
