// The older bloom's vignette: the source darkened toward the corners by _Intensity.
Shader "Hidden/BloomVignette"
Property _MainTex Texture "Source" white 2D
Property _Intensity Float "Strength" 1
SubShader
  Pass
    Name VIGNETTE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_VIGNETTE 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
