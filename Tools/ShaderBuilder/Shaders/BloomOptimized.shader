// The optimized bloom: pass 0 adds the blurred bright parts onto the frame,
// 1 thresholds and downsamples, 2 and 3 blur vertically and horizontally, 4
// and 5 the same with the wider kernel.
Shader "Hidden/BloomOptimized"
Property _MainTex Texture "Source" white 2D
Property _Bloom Texture "Bloom" black 2D
Property _Parameter Vector "Spread, threshold, intensity" 1 0 0.25 0.75
SubShader
  Pass
    Name COMPOSITE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_COMPOSITE 1
    ENDGLSL
    GLSLFile BloomOptimized.glsl
  EndPass
  Pass
    Name THRESHOLD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_THRESHOLD 1
    ENDGLSL
    GLSLFile BloomOptimized.glsl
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
