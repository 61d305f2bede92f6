// Bloom, second step: blurs the glow of "bloom.fx" (tex0) along the columns.
parameter texture tex0

glsl fragment columns
// A 9-tap Gaussian in 5 fetches, as in "bloom.fx".
const float offsets[3] = float[](0.0, 1.3846154, 3.2307692);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
void main() {
  vec2 step = vec2(0.0, 2.5 * mud_Target.y);
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 1; i < 3; ++i) {
    sum += (texture(tex0, mud_vTex0 + step * offsets[i]).rgb +
            texture(tex0, mud_vTex0 - step * offsets[i]).rgb) * weights[i];
  }
  mud_FragColor = vec4(sum, 1.0);
}
end

technique glow
  pass columns
    fragment columns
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
