// Text drawn with a font's glyph texture: the vertex colour times _Color, its
// alpha times the glyph coverage the texture holds in alpha, blended over what
// is drawn, both faces, no depth writes (glyph quads overlap their neighbours).
Shader "Text/Font"
Property _MainTex Texture "Font Texture" white 2D
Property _Color Color "Text Colour" 1 1 1 1
SubShader
  Tag Queue Transparent
  Pass
    Name TEXT
    Cull Off
    Lighting Off
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _MainTex_ST;
uniform lowp vec4 _Color;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 vUV;
void main()
{
    vColor = in_COLOR0 * _Color;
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
    fragColor = vec4(vColor.rgb, vColor.a * texture(_MainTex, vUV).a);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
