// Film grain for compute-capable devices, varied by frame: 0 colour and 1
// monochrome over the frame, 2 and 3 the same alone, 4 composes
// (NoiseAndGrain.glsl).
Shader "Hidden/NoiseAndGrainCompute"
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
    Name GRAIN_MONO
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define GRAIN_MONO 1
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
  Pass
    Name GRAIN_ONLY_MONO
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define GRAIN_ONLY 1
#define GRAIN_MONO 1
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
EndSubShader
