// Edge smoothing with a minimum and a relative contrast threshold and a sharpness.
Shader "Hidden/AntialiasingThreeParameter"
Property _MainTex Texture "Source" white 2D
Property _EdgeThresholdMin Float "Minimum threshold" 0.05
Property _EdgeThreshold Float "Relative threshold" 0.2
Property _EdgeSharpness Float "Sharpness" 4
SubShader
  Pass
    Name SMOOTH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_THREE 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
EndSubShader
