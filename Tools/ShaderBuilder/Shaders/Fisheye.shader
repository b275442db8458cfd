// Barrel distortion: each pixel reads from further out the further it is from
// the centre, by _Intensity (x, y the strengths, already scaled by aspect).
Shader "Hidden/Fisheye"
Property _MainTex Texture "Source" white 2D
Property _Intensity Vector "Strengths" 0.0138 0.0078 0.0138 0.0078
SubShader
  Pass
    Name FISHEYE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _MainTex;
uniform highp vec4 _Intensity;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    highp vec2 coords = (vUV - 0.5) * 2.0;
    highp vec2 real = vUV - 0.5;
    highp vec2 offset;
    offset.x = (1.0 - coords.y * coords.y) * _Intensity.y * coords.x;
    offset.y = (1.0 - coords.x * coords.x) * _Intensity.x * coords.y;
    fragColor = texture(_MainTex, real + 0.5 - offset);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
