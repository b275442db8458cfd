// Two-stage edge smoothing: 0 writes the luminance into alpha, 1 smooths with it,
// 2 smooths reaching two texels.
Shader "Hidden/AntialiasingTwoStage"
Property _MainTex Texture "Source" white 2D
SubShader
  Pass
    Name LUMA
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_LUMA 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
  Pass
    Name SMOOTH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_FROM_ALPHA 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
  Pass
    Name SMOOTH_WIDE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_FROM_ALPHA 1
#define AA_WIDE 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
EndSubShader
