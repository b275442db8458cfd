// Copies _MainTex (placed by _MainTex_ST) onto a full-screen quad; blits and
// the image-filter chain draw with it.
Shader "Hidden/BlitCopy"
Property _MainTex Texture "Source" white 2D
SubShader
  Pass
    Name COPY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 vUV;
out lowp vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, vUV);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
