// The colour-correction curves, simple form (ColorCorrectionCurves.glsl).
Shader "Hidden/ColorCorrectionCurvesSimple"
Property _MainTex Texture "Source" white 2D
Property _RgbTex Texture "Curves" white 2D
Property _Saturation Float "Saturation" 1
SubShader
  Pass
    Name SIMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define CURVES_SIMPLE 1
    ENDGLSL
    GLSLFile ColorCorrectionCurves.glsl
  EndPass
EndSubShader
