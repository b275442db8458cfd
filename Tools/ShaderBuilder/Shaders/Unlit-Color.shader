// A single colour, optionally darkened by fog: the shader the pixel checks and
// the keyword-variant check draw with (its _Color and the FOG_LINEAR variant).
Shader "Orrery/Unlit Color"
Property _Color Color "Colour" 1 1 1 1
SubShader
  Tag Queue Geometry
  Pass
    Name MAIN
    Cull Off
    Variant
    Variant FOG_LINEAR
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
#ifdef FOG_LINEAR
    fragColor = vec4(_Color.rgb * 0.5, _Color.a);
#else
    fragColor = _Color;
#endif
}
#endif
    ENDGLSL
  EndPass
EndSubShader
