// Bloom, second step: blurs the glow of "bloom.fx" (tex0) along the columns.
// While the car moves, the technique "columns_trail" adds the motion blur's
// trail, premultiplied by its share: the small picture with the trail laid
// over (tex1, the share in its alpha) less (1 - share) x the small picture
// alone (tex2). The frame lays the result over the back buffer blended
// one, inverse source alpha: (1 - share) x picture + share x trail + glow.
// tex1 and tex2 are the size of the target: each pixel reads its own texel,
// which point sampling gives for less.
parameter texture tex0
parameter texture tex1
parameter texture tex2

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

glsl fragment columns_trail
// As "columns", with the trail.
const float offsets[3] = float[](0.0, 1.3846154, 3.2307692);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
void main() {
  vec2 step = vec2(0.0, 2.5 * mud_Target.y);
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 1; i < 3; ++i) {
    sum += (texture(tex0, mud_vTex0 + step * offsets[i]).rgb +
            texture(tex0, mud_vTex0 - step * offsets[i]).rgb) * weights[i];
  }
  vec4 over = texture(tex1, mud_vTex0);
  vec3 trail = max(over.rgb - (1.0 - over.a) * texture(tex2, mud_vTex0).rgb, vec3(0.0));
  mud_FragColor = vec4(sum + trail, over.a);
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

technique columns_trail
  pass columns
    fragment columns_trail
    sampler 1 minfilter point
    sampler 1 magfilter point
    sampler 2 minfilter point
    sampler 2 magfilter point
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
