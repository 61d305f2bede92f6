// The post effects while the car moves: the small picture with its trail
// laid over (tex0, its alpha the trail's share a, from the motion blur's
// "trail_mix"), the bloom's glow (tex1) and the small picture alone (tex2)
// put together in a small target: the trail premultiplied by its share, as
// the mix less (1 - a) x the picture. The frame lays that over the back
// buffer in one pass, blended one, inverse source alpha, so the picture
// becomes (1 - a) x picture + a x trail + glow, as the trail laid over by its
// alpha and then the glow added would make it. Every input is the size of the
// target: each pixel reads its own texel, which point sampling gives for less.
parameter texture tex0
parameter texture tex1
parameter texture tex2

glsl fragment trail_and_glow
void main() {
  vec4 mixed = texture(tex0, mud_vTex0);
  vec3 trail = max(mixed.rgb - (1.0 - mixed.a) * texture(tex2, mud_vTex0).rgb, vec3(0.0));
  mud_FragColor = vec4(trail + texture(tex1, mud_vTex0).rgb, mixed.a);
}
end

technique trail_and_glow
  pass p0
    fragment trail_and_glow
    sampler 0 minfilter point
    sampler 0 magfilter point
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
