// Motion blur: the previous frame's picture (tex1), laid over the current one
// with alpha 0.45 x SpeedRatio. The frame draws the result over the back
// buffer blended by that alpha, so the picture becomes
// (1 - 0.45 x SpeedRatio) x current + 0.45 x SpeedRatio x previous. With Forward
// on, the previous picture is taken a little enlarged about the centre, so
// that at speed the edges streak outwards. tex0 holds the current picture.
parameter texture tex0
parameter texture tex1
parameter float SpeedRatio 0
parameter int Forward 1

glsl fragment trail
// Forward is one value for the whole quad: a scale rather than a branch, so
// the rasteriser runs no masked path per pixel.
void main() {
  float zoom = Forward != 0 ? 1.0 - 0.02 * SpeedRatio : 1.0;
  vec2 uv = vec2(0.5) + (mud_vTex0 - vec2(0.5)) * zoom;
  mud_FragColor = vec4(texture(tex1, uv).rgb, clamp(0.45 * SpeedRatio, 0.0, 1.0));
}
end

technique trail
  pass p0
    fragment trail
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
