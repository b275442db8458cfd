// The chromatic aberration: 0 copy, 1 simple, 2 advanced
// (ChromaticAberration.glsl).
Shader "Hidden/ChromaticAberration"
Property _MainTex Texture "Source" white 2D
Property _ChromaticAberration Float "Lateral fringe" 0.2
Property _AxialAberration Float "Axial fringe" 0.5
Property _BlurDistance Vector "Axial sample distances" -2.5 2.5 0 0
Property _Luminance Float "1 / luminance dependency" 4
SubShader
  Pass
    Name COPY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define ABERRATION_COPY 1
    ENDGLSL
    GLSLFile ChromaticAberration.glsl
  EndPass
  Pass
    Name SIMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define ABERRATION_SIMPLE 1
    ENDGLSL
    GLSLFile ChromaticAberration.glsl
  EndPass
  Pass
    Name ADVANCED
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define ABERRATION_ADVANCED 1
    ENDGLSL
    GLSLFile ChromaticAberration.glsl
  EndPass
EndSubShader
