// The selective colour correction: the key colour and colours near it become
// the target colour (ColorCorrectionCurves.glsl).
Shader "Hidden/ColorCorrectionSelective"
Property _MainTex Texture "Source" white 2D
Property _KeyColor Color "Key" 1 1 1 1
Property _TargetColor Color "Target" 1 1 1 1
SubShader
  Pass
    Name SELECTIVE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define CURVES_SELECTIVE 1
    ENDGLSL
    GLSLFile ColorCorrectionCurves.glsl
  EndPass
EndSubShader
