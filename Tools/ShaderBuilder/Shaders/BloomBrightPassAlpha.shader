// The older bloom's bright pass: the source less _Threshold.x, scaled by
// _Threshold.y and masked by its alpha as far as _AlphaMask says.
Shader "Hidden/BloomBrightPassAlpha"
Property _MainTex Texture "Source" white 2D
Property _Threshold Vector "Cutoff, scale" 0.5 2 0 0
Property _AlphaMask Float "Alpha mask" 0.5
SubShader
  Pass
    Name BRIGHT
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_ALPHA_MASK 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
