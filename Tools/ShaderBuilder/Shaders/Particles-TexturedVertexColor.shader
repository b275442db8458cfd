// Particles in _MainTex at their texture coordinates (a sheet's tile) times their
// vertex colour and _TintColor, unlit, blended over the scene by alpha. Particle
// vertices are in world space (the world matrix is the identity while they draw).
Shader "Particles/Textured Vertex Colour"
Property _MainTex Texture "Texture" white 2D
Property _TintColor Color "Tint" 1 1 1 1
SubShader
  Tag Queue Transparent
  Tag RenderType Transparent
  Pass
    Name PARTICLES
    Cull Off
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 uv;
void main()
{
    vColor = in_COLOR0;
    uv = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _TintColor;
in lowp vec4 vColor;
in highp vec2 uv;
out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, uv) * vColor * _TintColor;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
