// Ambient obscurance: 0 the obscurance from depth, 1 a depth-aware blur along
// _Axis, 2 the frame darkened by _AOTex, 4 the half-size obscurance brought to
// full size. Pass 3 is not drawn by the effect and copies.
Shader "Hidden/ScreenSpaceAmbientObscurance"
Property _MainTex Texture "Source" white 2D
Property _Rand Texture "Rotation noise" grey 2D
Property _AOTex Texture "Obscurance" white 2D
Property _ProjInfo Vector "Projection info" -1 -1 1 1
Property _Radius Float "Radius" 0.2
Property _Radius2 Float "Radius squared" 0.04
Property _Intensity Float "Intensity" 0.5
Property _BlurFilterDistance Float "Blur distance" 1.25
Property _Axis Vector "Blur axis" 1 0 0 0
SubShader
  Pass
    Name OBSCURANCE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_OBSCURANCE 1
    ENDGLSL
    GLSLFile ScreenSpaceAmbientObscurance.glsl
  EndPass
  Pass
    Name BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_BLUR 1
    ENDGLSL
    GLSLFile ScreenSpaceAmbientObscurance.glsl
  EndPass
  Pass
    Name COMPOSE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COMPOSE 1
    ENDGLSL
    GLSLFile ScreenSpaceAmbientObscurance.glsl
  EndPass
  Pass
    Name COPY_3
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile ScreenSpaceAmbientObscurance.glsl
  EndPass
  Pass
    Name UPSAMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile ScreenSpaceAmbientObscurance.glsl
  EndPass
EndSubShader
