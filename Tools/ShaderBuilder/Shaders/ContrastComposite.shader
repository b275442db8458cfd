// The unsharp mask's composite: the frame pushed away from its blurred copy
// (_MainTexBlurred) by _Intensity where they differ by more than _Threshold.
Shader "Hidden/ContrastComposite"
Property _MainTex Texture "Source" white 2D
Property _MainTexBlurred Texture "Blurred" white 2D
Property _Intensity Float "Strength" 0.5
Property _Threshold Float "Threshold" 0
SubShader
  Pass
    Name COMPOSITE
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
uniform mediump sampler2D _MainTexBlurred;
uniform highp float _Intensity;
uniform highp float _Threshold;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
    mediump vec4 blurred = texture(_MainTexBlurred, vUV);
    mediump vec4 difference = color - blurred;
    mediump float lumaDifference = dot(difference.rgb, vec3(0.22, 0.707, 0.071));
    mediump float apply = step(_Threshold, abs(lumaDifference));
    fragColor = color + difference * _Intensity * apply;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
