// The colour-correction lookup: each colour looked up in the 3D texture
// _ClutTex, moved onto texel centres by _Scale and _Offset. Pass 0 for gamma
// colour space; pass 1 for linear, which looks up the sRGB-encoded colour.
Shader "Hidden/ColorCorrection3DLut"
Property _MainTex Texture "Source" white 2D
Property _ClutTex Texture "Lookup" white 3D
Property _Scale Float "Scale" 0.9375
Property _Offset Float "Offset" 0.03125
SubShader
  Pass
    Name GAMMA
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
uniform mediump sampler3D _ClutTex;
uniform highp float _Scale;
uniform highp float _Offset;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    highp vec4 color = texture(_MainTex, vUV);
    fragColor = vec4(texture(_ClutTex, clamp(color.rgb, 0.0, 1.0) * _Scale + _Offset).rgb, color.a);
}
#endif
    ENDGLSL
  EndPass
  Pass
    Name LINEAR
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
uniform mediump sampler3D _ClutTex;
uniform highp float _Scale;
uniform highp float _Offset;
in highp vec2 vUV;
out mediump vec4 fragColor;
highp vec3 ToSRGB(highp vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
highp vec3 ToLinear(highp vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main()
{
    highp vec4 color = texture(_MainTex, vUV);
    highp vec3 looked = texture(_ClutTex, ToSRGB(color.rgb) * _Scale + _Offset).rgb;
    fragColor = vec4(ToLinear(looked), color.a);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
