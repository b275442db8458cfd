// A sky of six textures, one pass per face of the sky cube in its draw order:
// front (+z), back (-z), left (+x), right (-x), up (+y), down (-y).
Shader "Skybox/6 Sided"
Property _Tint Color "Tint" 0.5 0.5 0.5 0.5
Property _Exposure Float "Exposure" 1.0
Property _FrontTex Texture "Front (+Z)" grey 2D
Property _BackTex Texture "Back (-Z)" grey 2D
Property _LeftTex Texture "Left (+X)" grey 2D
Property _RightTex Texture "Right (-X)" grey 2D
Property _UpTex Texture "Up (+Y)" grey 2D
Property _DownTex Texture "Down (-Y)" grey 2D
SubShader
  Tag Queue Background
  Tag RenderType Background
  Pass
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#define SKY_FACE_TEXTURE _FrontTex
    ENDGLSL
    GLSLFile Skybox-6Sided.glsl
  EndPass
  Pass
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#define SKY_FACE_TEXTURE _BackTex
    ENDGLSL
    GLSLFile Skybox-6Sided.glsl
  EndPass
  Pass
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#define SKY_FACE_TEXTURE _LeftTex
    ENDGLSL
    GLSLFile Skybox-6Sided.glsl
  EndPass
  Pass
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#define SKY_FACE_TEXTURE _RightTex
    ENDGLSL
    GLSLFile Skybox-6Sided.glsl
  EndPass
  Pass
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#define SKY_FACE_TEXTURE _UpTex
    ENDGLSL
    GLSLFile Skybox-6Sided.glsl
  EndPass
  Pass
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#define SKY_FACE_TEXTURE _DownTex
    ENDGLSL
    GLSLFile Skybox-6Sided.glsl
  EndPass
EndSubShader
