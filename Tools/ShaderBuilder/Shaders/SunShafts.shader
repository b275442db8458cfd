// Sun shafts: the screen blend (0) and the additive blend (4) of the shafts
// over the frame, the radial blur towards the sun (1) and the bright-sky mask
// from depth (2) or from a sky-box render (3).
Shader "Hidden/SunShafts"
Property _MainTex Texture "Source" white 2D
Property _ColorBuffer Texture "Shafts" black 2D
Property _Skybox Texture "Sky box" black 2D
Property _BlurRadius4 Vector "Blur radius" 0.0033 0.0033 0 0
Property _SunPosition Vector "Sun position" 0.5 0.5 0 0.75
Property _SunThreshold Vector "Threshold" 0.87 0.74 0.65 1
Property _SunColor Vector "Colour" 1 1 1 1
SubShader
  Pass
    Name SCREEN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_SCREEN 1
    ENDGLSL
    GLSLFile SunShafts.glsl
  EndPass
  Pass
    Name RADIAL_BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_RADIAL_BLUR 1
    ENDGLSL
    GLSLFile SunShafts.glsl
  EndPass
  Pass
    Name DEPTH_MASK
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DEPTH_MASK 1
    ENDGLSL
    GLSLFile SunShafts.glsl
  EndPass
  Pass
    Name SKYBOX_MASK
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_SKYBOX_MASK 1
    ENDGLSL
    GLSLFile SunShafts.glsl
  EndPass
  Pass
    Name ADD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_ADD 1
    ENDGLSL
    GLSLFile SunShafts.glsl
  EndPass
EndSubShader
