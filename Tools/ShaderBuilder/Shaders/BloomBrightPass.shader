// The bloom's bright pass: the source less _Threshold; 0 with one threshold in
// every channel, 1 with a threshold per channel.
Shader "Hidden/BloomBrightPass"
Property _MainTex Texture "Source" white 2D
Property _Threshold Vector "Threshold" 0.5 0.5 0.5 0.5
SubShader
  Pass
    Name THRESHOLD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_THRESHOLD 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name THRESHOLD_COLOUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_THRESHOLD 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
