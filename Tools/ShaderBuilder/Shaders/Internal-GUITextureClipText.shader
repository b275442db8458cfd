// The GUI's text: the glyph texture's alpha (_MainTex) times the vertex colour
// and _Color, blended, cut to the GUI clip rectangle.
Shader "Hidden/Internal-GUITextureClipText"
Property _MainTex Texture "Texture" white 2D
Property _Color Color "Colour" 1 1 1 1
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
uniform highp mat4 orrery_MatrixV;
uniform highp mat4 orrery_MatrixVP;
uniform highp mat4 orrery_GUIClipTextureMatrix;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 vUV;
out highp vec2 vClipUV;
void main()
{
    highp vec4 world = orrery_ObjectToWorld * in_POSITION0;
    vColor = in_COLOR0;
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vClipUV = (orrery_GUIClipTextureMatrix * (orrery_MatrixV * world)).xy;
    gl_Position = orrery_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform lowp vec4 _Color;
in lowp vec4 vColor;
in highp vec2 vUV;
in highp vec2 vClipUV;
out lowp vec4 fragColor;
void main()
{
    fragColor = vec4(vColor.rgb * _Color.rgb, vColor.a * _Color.a * texture(_MainTex, vUV).a);
    fragColor.a *= texture(_GUIClipTexture, vClipUV).a;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
