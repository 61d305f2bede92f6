parameter texture tex0
parameter texturecube tex1
parameter float4 tint 1 1 1 1
parameter float4x4 m
parameter int Forward 1
glsl vertex v
void main() { gl_Position = mud_FixedVertex(); }
end
glsl fragment f
void main() { mud_FragColor = texture(tex0, mud_vTex0) * tint; }
end
technique a
  pass p0
    vertex v
    fragment f
    alphatestenable true
    alphafunc greaterequal
    alpharef 128
    fogstart 1.5
    stage 1 colorarg1 texture|complement
    sampler 0 addressu mirror
technique b
  pass p0
