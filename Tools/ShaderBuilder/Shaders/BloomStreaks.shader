// The older bloom's streaks: 0 copies, 1 stretches along _BlurOffsets, 2
// thresholds, 3 tints.
Shader "Hidden/BloomStreaks"
Property _MainTex Texture "Source" white 2D
Property _BlurOffsets Vector "Direction" 0.002 0 0 0
Property _Threshold Vector "Cutoff, scale" 0.3 1 0 0
Property _TintColor Vector "Tint" 1 1 1 1
Property _StretchWidth Float "Stretch" 3.5
SubShader
  Pass
    Name COPY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OFFSETS _BlurOffsets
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
#define OFFSETS _BlurOffsets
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
#define OFFSETS _BlurOffsets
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
#define OFFSETS _BlurOffsets
#define BLOOM_TINT 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
