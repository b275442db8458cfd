// Film grain: 0 over the frame, 1 composes a grain texture, 2 draws the
// grain alone into one (NoiseAndGrain.glsl).
Shader "Hidden/NoiseAndGrain"
Property _MainTex Texture "Source" white 2D
Property _NoiseTex Texture "Noise" grey 2D
Property _NoisePerChannel Vector "Per channel" 1 1 1 0
Property _NoiseTilingPerChannel Vector "Tiling" 64 64 64 0
Property _MidGrey Vector "Tone split" 0.2 1.25 -5 0
Property _NoiseAmount Vector "Amounts" 0.125 0.25 0.25 0
Property _NoiseFrame Float "Frame" 0
SubShader
  Pass
    Name GRAIN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define GRAIN_COLOUR 1
    ENDGLSL
    GLSLFile NoiseAndGrain.glsl
  EndPass
  Pass
    Name COMPOSE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define GRAIN_COMPOSE 1
    ENDGLSL
    GLSLFile NoiseAndGrain.glsl
  EndPass
  Pass
    Name GRAIN_ONLY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define GRAIN_ONLY 1
    ENDGLSL
    GLSLFile NoiseAndGrain.glsl
  EndPass
EndSubShader
