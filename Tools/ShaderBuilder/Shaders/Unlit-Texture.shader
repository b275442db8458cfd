// A texture drawn as it is, without lighting: _MainTex sampled at the mesh's
// first texture coordinates and tinted by _Color.
Shader "Orrery/Unlit Texture"
Property _MainTex Texture "Texture" white 2D
Property _Color Color "Tint" 1 1 1 1
SubShader
  Tag Queue Geometry
  Pass
    Name MAIN
    Cull Off
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    uv = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
in highp vec2 uv;
out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, uv) * _Color;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
