// The motion blur's replacement shader for excluded layers: their objects
// write no velocity into the velocity buffer.
Shader "Hidden/CameraMotionBlurClear"
SubShader
  Pass
    Name CLEAR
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
out highp vec4 fragColor;
void main()
{
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
