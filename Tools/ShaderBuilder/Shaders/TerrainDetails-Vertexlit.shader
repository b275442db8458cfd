// Detail meshes of the terrain, lit by their own normals, without waving.
Shader "Hidden/TerrainEngine/Details/Vertexlit"
Property _MainTex Texture "Base (RGB) Alpha (A)" white 2D
Property _Cutoff Range "Alpha cutoff" 0.5
SubShader
  Tag Queue AlphaTest
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Back
    GLSL
#version 300 es
#define DETAIL_VERTEXLIT 1
    ENDGLSL
    GLSLFile TerrainDetails.glsl
  EndPass
EndSubShader
