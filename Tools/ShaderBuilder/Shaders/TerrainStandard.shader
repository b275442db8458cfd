// The first pass of a metallic terrain: per-layer metallic, smoothness and normal maps.
Shader "Nature/Terrain/Standard"
Dependency "AddPassShader" "Hidden/TerrainEngine/Splatmap/Standard-AddPass"
Dependency "BaseMapShader" "Legacy Shaders/Diffuse"
Property _Metallic0 Range "Metallic 0" 0
Property _Metallic1 Range "Metallic 1" 0
Property _Metallic2 Range "Metallic 2" 0
Property _Metallic3 Range "Metallic 3" 0
Property _Smoothness0 Range "Smoothness 0" 1
Property _Smoothness1 Range "Smoothness 1" 1
Property _Smoothness2 Range "Smoothness 2" 1
Property _Smoothness3 Range "Smoothness 3" 1
Property _Normal3 Texture "Normal 3 (A)" bump 2D
Property _Normal2 Texture "Normal 2 (B)" bump 2D
Property _Normal1 Texture "Normal 1 (G)" bump 2D
Property _Normal0 Texture "Normal 0 (R)" bump 2D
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
#define TERRAIN_STANDARD 1
    ENDGLSL
    GLSLFile TerrainSplat.glsl
  EndPass
EndSubShader
