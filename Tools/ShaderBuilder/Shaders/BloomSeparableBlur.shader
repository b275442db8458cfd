// The older bloom's separable blur: seven taps along _BlurOffsets.
Shader "Hidden/BloomSeparableBlur"
Property _MainTex Texture "Source" white 2D
Property _BlurOffsets Vector "Direction" 0 0.002 0 0
SubShader
  Pass
    Name BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OFFSETS _BlurOffsets
#define BLOOM_BLUR 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
