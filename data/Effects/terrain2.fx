// The level's ground: the colour map stretched over the whole level (first
// texture coordinates) times a fine detail texture repeated every 20 metres
// (second coordinates), doubled so the detail's mid grey keeps the colour.
// Lit by the scene's lights and fogged like every other surface; seen from
// either side.
parameter texture tex0
parameter texture tex1

glsl fragment detailed
void main() {
  vec4 colour = texture(tex0, mud_vTex0);
  vec4 detail = texture(tex1, mud_vTex1);
  mud_FragColor = vec4(colour.rgb * detail.rgb * 2.0 * mud_vDiffuse.rgb, 1.0);
}
end

technique detailed
  pass p0
    fragment detailed
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    sampler 1 addressu wrap
    sampler 1 addressv wrap
    cullmode none

// Without shaders: the same through the two fixed texture stages.
technique stages
  pass p0
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    stage 1 colorop modulate2x
    stage 1 colorarg1 texture
    stage 1 colorarg2 current
    stage 1 texcoordindex 1
    cullmode none
