// The older bloom's add: the source times _Intensity, added onto the target.
Shader "Hidden/BloomAdd"
Property _MainTex Texture "Source" white 2D
Property _Intensity Float "Strength" 1
SubShader
  Pass
    Name ADD_ONTO
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#define BLOOM_INTENSITY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
