// The further passes of a legacy specular terrain.
Shader "Hidden/TerrainEngine/Splatmap/Specular-AddPass"
Property _SpecColor Color "Specular Color" 0.5 0.5 0.5 1
Property _Shininess Range "Shininess" 0.078125
Property _Control Texture "Control (RGBA)" red 2D
Property _Splat3 Texture "Layer 3 (A)" white 2D
Property _Splat2 Texture "Layer 2 (B)" white 2D
Property _Splat1 Texture "Layer 1 (G)" white 2D
Property _Splat0 Texture "Layer 0 (R)" white 2D
Property _MainTex Texture "Base map" white 2D
SubShader
  Tag Queue Geometry-99
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Back
    ZWrite Off
    ZTest LEqual
    Blend One One
    GLSL
#version 300 es
#define TERRAIN_SPLAT 1
#define TERRAIN_SPECULAR 1
    ENDGLSL
    GLSLFile TerrainSplat.glsl
  EndPass
EndSubShader
