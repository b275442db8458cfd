// The realtime-GI debug overlay's texture: a GI texture drawn over a quad,
// decoded for display ("_Decode_HDR" x below 0: as stored; else RGBM with range x)
// and brought from linear to gamma when "_ConvertToLinearSpace" is 1.
Shader "Hidden/GIDebug/TextureUV"
Property _MainTex Texture "Texture" white 2D
Property _StaticUV1 Vector "Static lightmap layout (x)" 0 0 0 0
Property _Decode_HDR Vector "Decode" -1 1 0 0
Property _ConvertToLinearSpace Vector "To display (x)" 0 0 0 0
SubShader
  Tag Queue Overlay
  Pass
    Name MAIN
    Cull Off
    ZWrite Off
    ZTest Always
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 orrery_LightmapST;
uniform highp vec4 orrery_DynamicLightmapST;
uniform highp vec4 _StaticUV1;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    highp vec4 st = _StaticUV1.x > 0.0 ? orrery_LightmapST : orrery_DynamicLightmapST;
    vUV = in_TEXCOORD0 * st.xy + st.zw;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp vec4 _ConvertToLinearSpace;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    highp vec4 texel = texture(_MainTex, vUV);
    highp vec3 colour = _Decode_HDR.x < 0.0 ? texel.rgb : _Decode_HDR.x * pow(texel.a, _Decode_HDR.y) * texel.rgb;
    if (_ConvertToLinearSpace.x > 0.0)
        colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
    fragColor = vec4(colour, 1.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
