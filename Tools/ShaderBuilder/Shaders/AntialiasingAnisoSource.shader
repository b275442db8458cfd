// Edge smoothing with fixed settings, for a source sampled anisotropically.
Shader "Hidden/AntialiasingAnisoSource"
Property _MainTex Texture "Source" white 2D
SubShader
  Pass
    Name SMOOTH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_PLAIN 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
EndSubShader
