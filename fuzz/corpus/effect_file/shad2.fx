// The ground shadow under a vehicle: a mesh laid over the terrain whose first
// texture coordinates run from 0 to 1 across the vehicle's footprint. It
// darkens what is below it, most in the middle and fading out at the edges.
// Multiplies the frame (destination x source colour) and writes no depth.

glsl fragment soft
void main() {
  vec2 p = abs(mud_vTex0 - vec2(0.5)) * 2.0;
  float edge = max(p.x, p.y);
  float shade = mix(0.45, 1.0, smoothstep(0.55, 1.0, edge));
  mud_FragColor = vec4(vec3(shade), 1.0);
}
end

technique soft
  pass p0
    fragment soft
    lighting false
    zwriteenable false
    alphablendenable true
    srcblend zero
    destblend srccolor
    cullmode none

// Without shaders: an even grey multiply.
technique flat
  pass p0
    lighting false
    zwriteenable false
    alphablendenable true
    srcblend zero
    destblend srccolor
    cullmode none
    texturefactor 0xFF8C8C8C
    stage 0 colorop selectarg1
    stage 0 colorarg1 tfactor
