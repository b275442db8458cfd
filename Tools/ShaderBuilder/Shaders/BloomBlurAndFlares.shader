// The bloom's directional blur and streaks: 0 copies, 1 stretches along
// _Offsets, 2 thresholds the streaks, 3 desaturates and tints them, 4 blurs
// along _Offsets.
Shader "Hidden/BloomBlurAndFlares"
Property _MainTex Texture "Source" white 2D
Property _Offsets Vector "Direction" 0 0.002 0 0
Property _Threshold Vector "Cutoff, scale" 0.3 1 0 0
Property _TintColor Vector "Tint" 1 1 1 1
Property _Saturation Float "Saturation" 0.75
Property _StretchWidth Float "Stretch" 2.5
SubShader
  Pass
    Name COPY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_COPY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name STRETCH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_STRETCH 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name STREAK_THRESHOLD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_STREAK_THRESHOLD 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name TINT
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_TINT 1
#define BLOOM_SATURATE 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_BLUR 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
