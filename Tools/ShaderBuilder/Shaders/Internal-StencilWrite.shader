// Marks the stencil buffer under a volume without touching colour or depth.
Shader "Hidden/Internal-StencilWrite"
SubShader
  Pass
    Name STENCILWRITE
    Cull Off
    ZWrite Off
    ColorMask 0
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
out lowp vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
