// Grass quads of the terrain turned to face the camera, swaying in the wind.
Shader "Hidden/TerrainEngine/Details/BillboardWavingDoublePass"
Property _MainTex Texture "Base (RGB) Alpha (A)" white 2D
Property _Cutoff Range "Alpha cutoff" 0.5
SubShader
  Tag Queue AlphaTest
  Tag RenderType GrassBillboard
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Off
    GLSL
#version 300 es
#define DETAIL_BILLBOARD 1
    ENDGLSL
    GLSLFile TerrainDetails.glsl
  EndPass
EndSubShader
