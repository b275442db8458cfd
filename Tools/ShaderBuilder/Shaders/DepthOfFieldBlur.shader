// The older depth of field's blurs: background (0, weighted by the blur
// amount), foreground (1, 2), the defocus combination of the low and medium
// pictures (3) and the medium blur (4).
Shader "Hidden/DepthOfFieldBlur"
Property _MainTex Texture "Source" white 2D
Property _TapLow Texture "Low" black 2D
Property _TapMedium Texture "Medium" black 2D
Property _TapHigh Texture "High" black 2D
Property _Offsets Vector "Offsets" 0 0.002 0 0
SubShader
  Pass
    Name BLUR_BACKGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_WEIGHTED 1
    ENDGLSL
    GLSLFile DepthOfFieldBlur.glsl
  EndPass
  Pass
    Name BLUR_FOREGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_PLAIN 1
    ENDGLSL
    GLSLFile DepthOfFieldBlur.glsl
  EndPass
  Pass
    Name BLUR_FOREGROUND_FIRST
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_PLAIN 1
    ENDGLSL
    GLSLFile DepthOfFieldBlur.glsl
  EndPass
  Pass
    Name DEFOCUS
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DEFOCUS 1
    ENDGLSL
    GLSLFile DepthOfFieldBlur.glsl
  EndPass
  Pass
    Name BLUR_MEDIUM
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_WEIGHTED 1
    ENDGLSL
    GLSLFile DepthOfFieldBlur.glsl
  EndPass
EndSubShader
