// A mesh tree as the imposter atlas draws it: unbent, unlit, tinted.
Shader "Hidden/TerrainEngine/TreeImposter"
Property _Color Color "Main Color" 1 1 1 1
Property _MainTex Texture "Base (RGB) Alpha (A)" white 2D
Property _Cutoff Range "Alpha cutoff" 0.3
Property _HalfOverCutoff Float "Half over cutoff" 1
SubShader
  Tag Queue AlphaTest
  Tag RenderType Opaque
  Pass
    Name IMPOSTER
    Cull Off
    GLSL
#version 300 es
#define TREE_IMPOSTER 1
    ENDGLSL
    GLSLFile TerrainTrees.glsl
  EndPass
EndSubShader
