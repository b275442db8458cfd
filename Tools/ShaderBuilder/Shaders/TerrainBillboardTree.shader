// The far mesh trees: camera-facing quads sampling the imposter atlas.
Shader "Hidden/TerrainEngine/BillboardTree"
Property _MainTex Texture "Imposter atlas" white 2D
Property _Cutoff Range "Alpha cutoff" 0.3
SubShader
  Tag Queue AlphaTest
  Tag RenderType TreeBillboard
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Off
    GLSL
#version 300 es
#define TREE_BILLBOARD 1
    ENDGLSL
    GLSLFile TerrainTrees.glsl
  EndPass
EndSubShader
