// The vignette: the border darkened by _Intensity and mixed towards the
// blurred _VignetteTex by _Blur, both growing with the distance from the centre.
Shader "Hidden/Vignette"
Property _MainTex Texture "Source" white 2D
Property _VignetteTex Texture "Blurred" white 2D
Property _Intensity Float "Darkening" 0.037
Property _Blur Float "Border blur" 0
SubShader
  Pass
    Name VIGNETTE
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
uniform mediump sampler2D _VignetteTex;
uniform highp float _Intensity;
uniform highp float _Blur;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    highp vec2 centred = (vUV - 0.5) * 2.0;
    highp float distance2 = dot(centred, centred);
    mediump vec4 color = texture(_MainTex, vUV);
    color = mix(color, texture(_VignetteTex, vUV), clamp(_Blur * distance2, 0.0, 1.0));
    fragColor = color * (1.0 - clamp(distance2 * _Intensity, 0.0, 1.0));
}
#endif
    ENDGLSL
  EndPass
EndSubShader
