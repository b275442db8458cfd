// Grass quads of the terrain that sway in the wind, seen from both sides.
Shader "Hidden/TerrainEngine/Details/WavingDoublePass"
Property _MainTex Texture "Base (RGB) Alpha (A)" white 2D
Property _Cutoff Range "Alpha cutoff" 0.5
SubShader
  Tag Queue AlphaTest
  Tag RenderType Grass
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Off
    GLSL
#version 300 es
#define DETAIL_WAVING 1
    ENDGLSL
    GLSLFile TerrainDetails.glsl
  EndPass
EndSubShader
