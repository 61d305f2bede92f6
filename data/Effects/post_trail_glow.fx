// The post effects while the car moves: the motion blur's trail (tex0, its
// alpha the trail's share) and the bloom's glow (tex1) put together in a
// small target, the trail premultiplied by its alpha. The frame lays that
// over the back buffer in one pass, blended one, inverse source alpha, so the
// picture becomes (1 - a) x picture + a x trail + glow, as the trail laid
// over by its alpha and then the glow added would make it.
parameter texture tex0
parameter texture tex1

glsl fragment trail_and_glow
void main() {
  vec4 trail = texture(tex0, mud_vTex0);
  mud_FragColor = vec4(trail.rgb * trail.a + texture(tex1, mud_vTex0).rgb, trail.a);
}
end

technique trail_and_glow
  pass p0
    fragment trail_and_glow
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    alphablendenable false
    cullmode none
