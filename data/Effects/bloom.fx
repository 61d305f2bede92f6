// Bloom, first step: keeps what is brighter than the threshold and blurs it
// along the rows. Drawn over the small copy of the scene (tex0) into the other
// small target; "bloom2.fx" then blurs the columns and the frame adds the
// glow onto the picture.
parameter texture tex0
parameter float threshold 0.6
parameter float strength 3.0

glsl fragment bright_rows
// A 9-tap Gaussian stretched 2.5 times: on either side it reads between
// texels 3 and 4 and between 8 and 9, and keeps what is bright of each read.
// The two texels are read point-sampled and mixed here: on the software
// rasteriser a filtered read costs more than two plain ones.
const float reach[2] = float[](3.0, 8.0);
const float shares[2] = float[](0.4615385, 0.0769231);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
vec3 bright(vec3 color) {
  return max(color - vec3(threshold), vec3(0.0));
}
// The texel `along` the row (in texels) mixed with the next one further out.
vec3 pair(float along, float share) {
  vec2 near = vec2(along * mud_Target.x, 0.0);
  vec2 far = near + vec2(sign(along) * mud_Target.x, 0.0);
  return mix(texture(tex0, mud_vTex0 + near).rgb, texture(tex0, mud_vTex0 + far).rgb, share);
}
void main() {
  vec3 sum = bright(texture(tex0, mud_vTex0).rgb) * weights[0];
  for (int i = 0; i < 2; ++i) {
    sum += (bright(pair(reach[i], shares[i])) + bright(pair(-reach[i], shares[i]))) *
           weights[i + 1];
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
    sampler 0 minfilter point
    sampler 0 magfilter point
