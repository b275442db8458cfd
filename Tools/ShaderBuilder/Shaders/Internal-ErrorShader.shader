// What every shader that cannot run draws with: plain magenta.
Shader "Hidden/InternalErrorShader"
SubShader
  Pass
    Name ERROR
    Cull Off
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
out mediump vec4 fragColor;
void main()
{
    fragColor = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
