// The far base map of a legacy specular terrain.
Shader "Hidden/TerrainEngine/Splatmap/Specular-Base"
Property _SpecColor Color "Specular Color" 0.5 0.5 0.5 1
Property _Shininess Range "Shininess" 0.078125

Property _MainTex Texture "Base (RGB) Gloss (A)" white 2D
SubShader
  Tag Queue Geometry-100
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Back
    GLSL
#version 300 es
#define TERRAIN_SPECULAR 1
    ENDGLSL
    GLSLFile TerrainSplat.glsl
  EndPass
EndSubShader
