// The four tinted ghost images of the blooms' lens flares, added onto the target.
Shader "Hidden/BloomLensFlare"
Property _MainTex Texture "Source" white 2D
Property _FlareTintA Vector "Ghost A" 1 1 1 1
Property _FlareTintB Vector "Ghost B" 1 1 1 1
Property _FlareTintC Vector "Ghost C" 1 1 1 1
Property _FlareTintD Vector "Ghost D" 1 1 1 1
SubShader
  Pass
    Name GHOSTS
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#define BLOOM_GHOSTS 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
