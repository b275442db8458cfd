// The realtime-GI debug overlay's UV layout: a mesh drawn at its lightmap
// coordinates (the first UV set through the static or realtime scale-offset)
// in one translucent colour, over the overlay's texture.
Shader "Hidden/GIDebug/UV1sAsPositions"
Property _Color Color "Colour" 1 1 1 1
Property _StaticUV1 Vector "Static lightmap layout (x)" 0 0 0 0
SubShader
  Tag Queue Overlay
  Pass
    Name MAIN
    Cull Off
    ZWrite Off
    ZTest Always
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 orrery_LightmapST;
uniform highp vec4 orrery_DynamicLightmapST;
uniform highp vec4 _StaticUV1;
in highp vec2 in_TEXCOORD0;
void main()
{
    highp vec4 st = _StaticUV1.x > 0.0 ? orrery_LightmapST : orrery_DynamicLightmapST;
    highp vec2 uv = in_TEXCOORD0 * st.xy + st.zw;
    // The overlay's projection puts y 0 at the top: v grows upwards as in the texture.
    gl_Position = orrery_MatrixVP * vec4(uv.x, 1.0 - uv.y, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
    fragColor = _Color;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
