// Global fog: 0 distance and height fog, 1 distance only, 2 height only
// (GlobalFog.glsl).
Shader "Hidden/GlobalFog"
Property _MainTex Texture "Source" white 2D
Property _CameraWS Vector "Camera position" 0 0 0 0
Property _HeightParams Vector "Height fog" 1 0 0 1
Property _DistanceParams Vector "Distance fog" 0 1 0 0
Property _SceneFogParams Vector "Scene fog" 0 0 0 0
Property _SceneFogMode Vector "Scene fog mode" 0 0 0 0
SubShader
  Pass
    Name BOTH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define FOG_BOTH 1
    ENDGLSL
    GLSLFile GlobalFog.glsl
  EndPass
  Pass
    Name DISTANCE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define FOG_DISTANCE 1
    ENDGLSL
    GLSLFile GlobalFog.glsl
  EndPass
  Pass
    Name HEIGHT
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define FOG_HEIGHT 1
    ENDGLSL
    GLSLFile GlobalFog.glsl
  EndPass
EndSubShader
