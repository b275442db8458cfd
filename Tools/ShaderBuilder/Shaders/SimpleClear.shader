// Clears what it draws to transparent black: the sun shafts' border texels.
Shader "Hidden/SimpleClear"
SubShader
  Pass
    Name CLEAR
    Cull Off
    ZTest Always
    ZWrite Off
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
    fragColor = vec4(0.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
