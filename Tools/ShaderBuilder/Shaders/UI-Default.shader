// The canvas's default material: the texture tinted by the vertex colour and
// _Color, blended over what is drawn. Masks write and test the stencil through
// the six integer properties the UI's stencil materials set; with
// ORRERY_UI_CLIP_RECT (set by the canvas) fragments outside _ClipRect are
// dropped, with UI_ALPHA_CLIP those of alpha below 0.001 (masks that write the
// stencil only where their picture is).
Shader "UI/Default"
Property _MainTex Texture "Sprite Texture" white 2D
Property _Color Color "Tint" 1 1 1 1
Property _StencilCompare Float "Stencil Comparison" 8
Property _StencilRef Float "Stencil ID" 0
Property _StencilPass Float "Stencil Operation" 0
Property _StencilWriteMask Float "Stencil Write Mask" 255
Property _StencilReadMask Float "Stencil Read Mask" 255
Property _ColorWriteMask Float "Colour Write Mask" 15
Property _AlphaClip Float "Alpha Clip" 0
SubShader
  Tag Queue Transparent
  Pass
    Name DEFAULT
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest [orrery_GUIZTestMode]
    Blend SrcAlpha OneMinusSrcAlpha
    ColorMask [_ColorWriteMask]
    Stencil Ref [_StencilRef] ReadMask [_StencilReadMask] WriteMask [_StencilWriteMask] Comp [_StencilCompare] Pass [_StencilPass]
    Variant
    Variant ORRERY_UI_CLIP_RECT
    Variant UI_ALPHA_CLIP
    Variant ORRERY_UI_CLIP_RECT UI_ALPHA_CLIP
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
out highp vec2 vLocal;
void main()
{
    vLocal = in_POSITION0.xy;
    vColor = in_COLOR0 * _Color;
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
in lowp vec4 vColor;
in highp vec2 vUV;
in highp vec2 vLocal;
out lowp vec4 fragColor;
void main()
{
    lowp vec4 color = (texture(_MainTex, vUV) + _TextureSampleAdd) * vColor;
#ifdef ORRERY_UI_CLIP_RECT
    highp vec2 inside = step(_ClipRect.xy, vLocal) * step(vLocal, _ClipRect.zw);
    color.a *= inside.x * inside.y;
#endif
#ifdef UI_ALPHA_CLIP
    if (color.a < 0.001)
        discard;
#endif
    fragColor = color;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
