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
// The Gaussian of "bloom.fx" down the columns, its texels point-sampled as
// there, each with its share of the weight.
const float reach[4] = float[](3.0, 4.0, 8.0, 9.0);
const float weights[5] = float[](0.2270270, 0.1702703, 0.1459459, 0.0648649, 0.0054054);
vec3 blur() {
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 0; i < 4; ++i) {
    vec2 step = vec2(0.0, reach[i] * mud_Target.y);
    sum += (texture(tex0, mud_vTex0 + step).rgb + texture(tex0, mud_vTex0 - step).rgb) *
           weights[i + 1];
  }
  return sum;
}
void main() {
  mud_FragColor = vec4(blur(), 1.0);
}
end

glsl fragment columns_trail
// As "columns", with the trail.
const float reach[4] = float[](3.0, 4.0, 8.0, 9.0);
const float weights[5] = float[](0.2270270, 0.1702703, 0.1459459, 0.0648649, 0.0054054);
vec3 blur() {
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 0; i < 4; ++i) {
    vec2 step = vec2(0.0, reach[i] * mud_Target.y);
    sum += (texture(tex0, mud_vTex0 + step).rgb + texture(tex0, mud_vTex0 - step).rgb) *
           weights[i + 1];
  }
  return sum;
}
void main() {
  vec4 over = texture(tex1, mud_vTex0);
  vec3 trail = max(over.rgb - (1.0 - over.a) * texture(tex2, mud_vTex0).rgb, vec3(0.0));
  mud_FragColor = vec4(blur() + trail, over.a);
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
    sampler 0 minfilter point
    sampler 0 magfilter point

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
    sampler 0 minfilter point
    sampler 0 magfilter point
