// The downsampled separable blur of BlurOptimized: pass 0 downsamples, 1 and 2
// blur vertically and horizontally, 3 and 4 the same with the wider kernel.
Shader "Hidden/BlurOptimized"
Property _MainTex Texture "Source" white 2D
Property _Parameter Vector "Spread" 1 -1 0 0
SubShader
  Pass
    Name DOWNSAMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLUR_DOWNSAMPLE 1
    ENDGLSL
    GLSLFile BlurOptimized.glsl
  EndPass
  Pass
    Name VERTICAL
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLUR_VERTICAL 1
    ENDGLSL
    GLSLFile BlurOptimized.glsl
  EndPass
  Pass
    Name HORIZONTAL
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLUR_HORIZONTAL 1
    ENDGLSL
    GLSLFile BlurOptimized.glsl
  EndPass
  Pass
    Name VERTICAL_WIDE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLUR_VERTICAL 1
#define BLUR_WIDE 1
    ENDGLSL
    GLSLFile BlurOptimized.glsl
  EndPass
  Pass
    Name HORIZONTAL_WIDE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLUR_HORIZONTAL 1
#define BLUR_WIDE 1
    ENDGLSL
    GLSLFile BlurOptimized.glsl
  EndPass
EndSubShader
