// Bloom, first step: keeps what is brighter than the threshold and blurs it
// along the rows. Drawn over the small copy of the scene (tex0) into the other
// small target; "bloom2.fx" then blurs the columns and the frame adds the
// glow onto the picture.
parameter texture tex0
parameter float threshold 0.6
parameter float strength 3.0

glsl fragment bright_rows
// A 9-tap Gaussian in 5 fetches: the filtering between two texels weights them.
const float offsets[3] = float[](0.0, 1.3846154, 3.2307692);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
vec3 bright(vec2 uv) {
  return max(texture(tex0, uv).rgb - vec3(threshold), vec3(0.0));
}
void main() {
  vec2 step = vec2(2.5 * mud_Target.x, 0.0);
  vec3 sum = bright(mud_vTex0) * weights[0];
  for (int i = 1; i < 3; ++i) {
    sum += (bright(mud_vTex0 + step * offsets[i]) + bright(mud_vTex0 - step * offsets[i])) *
           weights[i];
  }
  mud_FragColor = vec4(sum * strength, 1.0);
}
end

technique glow
  pass rows
    fragment bright_rows
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    alphablendenable false
    cullmode none
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    sampler 0 minfilter linear
    sampler 0 magfilter linear
