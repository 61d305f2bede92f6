// Motion blur: the previous frame's picture (tex1), laid over the current one
// by its alpha. The frame draws the result over the back buffer blended by
// that alpha, so the picture becomes (1 - a) x current + a x previous.
// The trail fades by the same share every 1/60 s, whatever the frame rate:
// a = TrailShare = (0.45 x SpeedRatio) ^ (60 x the frame time in seconds),
// the frame time counted as at least 1/60; the frame works it out once for
// the quad. A slow frame's previous picture lies far back, where the
// car and the road stood a long way off: it is laid over with almost nothing,
// never as a second, sharp copy. With Forward on, the previous picture is
// taken smeared outwards from the centre, up to a little enlarged, so that
// at speed the edges streak. tex0 holds the current picture. The technique
// "trail_mix" lays the trail over tex0 itself, for the bloom to start from,
// and keeps the trail's share in the alpha; tex0 is the size of the target,
// so each pixel reads its own texel and point sampling gives it for less.
// tex2 holds the previous picture too: the first of its three reads lies on
// the pixel's own texel, which point sampling gives for less as well.
parameter texture tex0
parameter texture tex1
parameter texture tex2
parameter float SpeedRatio 0
parameter int Forward 1
parameter float TrailShare 0

glsl fragment trail
// Forward is one value for the whole quad: a scale rather than a branch, so
// the rasteriser runs no masked path per pixel.
void main() {
  float reach = Forward != 0 ? 0.02 * SpeedRatio : 0.0;
  vec2 d = mud_vTex0 - vec2(0.5);
  vec3 previous = (texture(tex2, mud_vTex0).rgb +
                   texture(tex1, vec2(0.5) + d * (1.0 - 0.5 * reach)).rgb +
                   texture(tex1, vec2(0.5) + d * (1.0 - reach)).rgb) / 3.0;
  mud_FragColor = vec4(previous, TrailShare);
}
end

glsl fragment trail_mix
void main() {
  float reach = Forward != 0 ? 0.02 * SpeedRatio : 0.0;
  vec2 d = mud_vTex0 - vec2(0.5);
  vec3 previous = (texture(tex2, mud_vTex0).rgb +
                   texture(tex1, vec2(0.5) + d * (1.0 - 0.5 * reach)).rgb +
                   texture(tex1, vec2(0.5) + d * (1.0 - reach)).rgb) / 3.0;
  mud_FragColor = vec4(mix(texture(tex0, mud_vTex0).rgb, previous, TrailShare), TrailShare);
}
end

technique trail
  pass p0
    fragment trail
    sampler 2 minfilter point
    sampler 2 magfilter point
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    alphablendenable false
    cullmode none
    sampler 1 addressu clamp
    sampler 1 addressv clamp
    sampler 1 minfilter linear
    sampler 1 magfilter linear

technique trail_mix
  pass p0
    fragment trail_mix
    sampler 0 minfilter point
    sampler 0 magfilter point
    sampler 2 minfilter point
    sampler 2 magfilter point
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    alphablendenable false
    cullmode none
    sampler 1 addressu clamp
    sampler 1 addressv clamp
    sampler 1 minfilter linear
    sampler 1 magfilter linear
