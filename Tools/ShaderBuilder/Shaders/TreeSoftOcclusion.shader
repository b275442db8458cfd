// The terrain's mesh trees: lit, bent and swayed by the wind, squashed over the
// billboard cross-fade. The imposter atlas draws them with the billboard shader.
Shader "Nature/Soft Occlusion Tree"
Dependency "BillboardShader" "Hidden/TerrainEngine/TreeImposter"
Property _Color Color "Main Color" 1 1 1 1
Property _MainTex Texture "Base (RGB) Alpha (A)" white 2D
Property _Cutoff Range "Alpha cutoff" 0.3
SubShader
  Tag Queue AlphaTest
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Off
    GLSL
#version 300 es
#define TREE_MESH 1
    ENDGLSL
    GLSLFile TerrainTrees.glsl
  EndPass
EndSubShader
