// The post effects' composite: a small target (tex0) stretched over the back
// buffer, blended as the pass before it set the device (motion blur by the
// target's alpha, bloom by adding). The quad is white, so this is what the
// device's own texture stage gives, in a program that does nothing else.
parameter texture tex0

glsl fragment stretch
void main() {
  mud_FragColor = texture(tex0, mud_vTex0);
}
end

technique stretch
  pass p0
    fragment stretch
    lighting false
    fogenable false
    zenable false
    zwriteenable false
    cullmode none
