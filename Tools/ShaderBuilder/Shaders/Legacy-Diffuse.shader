// A textured, tinted surface lit by the main directional light and the ambient
// probe; the terrain draws its far base map with it.
Shader "Legacy Shaders/Diffuse"
Property _Color Color "Main Color" 1 1 1 1
Property _MainTex Texture "Base (RGB)" white 2D
SubShader
  Tag Queue Geometry
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Back
    GLSL
#version 300 es
#define TERRAIN_DIFFUSE_TINT 1
    ENDGLSL
    GLSLFile TerrainSplat.glsl
  EndPass
EndSubShader
