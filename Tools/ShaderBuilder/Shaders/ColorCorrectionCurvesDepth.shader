// The colour-correction curves, depth form (ColorCorrectionCurves.glsl).
Shader "Hidden/ColorCorrectionCurvesDepth"
Property _MainTex Texture "Source" white 2D
Property _RgbTex Texture "Curves" white 2D
Property _RgbDepthTex Texture "Far curves" white 2D
Property _ZCurve Texture "Depth curve" white 2D
Property _Saturation Float "Saturation" 1
SubShader
  Pass
    Name DEPTH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define CURVES_DEPTH 1
    ENDGLSL
    GLSLFile ColorCorrectionCurves.glsl
  EndPass
EndSubShader
