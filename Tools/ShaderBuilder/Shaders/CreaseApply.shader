// Crease shading's composite: where the depth (_HrDepthTex) lies behind its
// blurred copy (_LrDepthTex) the pixel sits in a crease and is darkened, by
// the depth step relative to the depth there, scaled by _Intensity.
Shader "Hidden/CreaseApply"
Property _MainTex Texture "Source" white 2D
Property _HrDepthTex Texture "Depth" white 2D
Property _LrDepthTex Texture "Blurred depth" white 2D
Property _Intensity Float "Strength" 0.5
SubShader
  Pass
    Name APPLY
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
uniform highp sampler2D _HrDepthTex;
uniform highp sampler2D _LrDepthTex;
uniform highp float _Intensity;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
    highp float depth = texture(_HrDepthTex, vUV).r;
    highp float blurred = texture(_LrDepthTex, vUV).r;
    highp float step = max(depth - blurred, 0.0) / max(depth, 1.0e-4);
    fragColor = vec4(color.rgb * (1.0 - clamp(step * _Intensity, 0.0, 1.0)), color.a);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
