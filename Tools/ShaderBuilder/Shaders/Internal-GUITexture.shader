// Screen rectangles in pixels: _MainTex (placed by _MainTex_ST) tinted by the
// vertex colour, blended over what is drawn; GUI texture drawing uses it.
Shader "Hidden/Internal-GUITexture"
Property _MainTex Texture "Texture" white 2D
SubShader
  Tag Queue Transparent
  Pass
    Name GUI
    Cull Off
    ZTest Always
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 vUV;
void main()
{
    vColor = in_COLOR0;
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in lowp vec4 vColor;
in highp vec2 vUV;
out lowp vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, vUV) * vColor;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
