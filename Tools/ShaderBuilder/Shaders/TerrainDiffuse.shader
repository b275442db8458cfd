// The first pass of a diffuse terrain: layers 0 to 3 blended by the first control map.
Shader "Nature/Terrain/Diffuse"
Dependency "AddPassShader" "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"
Dependency "BaseMapShader" "Legacy Shaders/Diffuse"
Property _Control Texture "Control (RGBA)" red 2D
Property _Splat3 Texture "Layer 3 (A)" white 2D
Property _Splat2 Texture "Layer 2 (B)" white 2D
Property _Splat1 Texture "Layer 1 (G)" white 2D
Property _Splat0 Texture "Layer 0 (R)" white 2D
Property _MainTex Texture "Base map" white 2D
SubShader
  Tag Queue Geometry-100
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Back
    GLSL
#version 300 es
#define TERRAIN_SPLAT 1
    ENDGLSL
    GLSLFile TerrainSplat.glsl
  EndPass
EndSubShader
