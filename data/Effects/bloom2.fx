// Bloom, second step: blurs the glow of "bloom.fx" (tex0) along the columns.
parameter texture tex0

glsl fragment columns
const float weights[5] = float[](0.2270270, 0.1945946, 0.1216216, 0.0540541, 0.0162162);
void main() {
  vec2 step = vec2(0.0, 2.5 * mud_Target.y);
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 1; i < 5; ++i) {
    sum += (texture(tex0, mud_vTex0 + step * float(i)).rgb +
            texture(tex0, mud_vTex0 - step * float(i)).rgb) * weights[i];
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
