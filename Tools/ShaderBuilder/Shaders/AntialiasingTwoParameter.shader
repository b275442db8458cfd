// Edge smoothing with a reach and a gain: 0 near, 1 twice as far.
Shader "Hidden/AntialiasingTwoParameter"
Property _MainTex Texture "Source" white 2D
Property _EdgeOffset Float "Reach" 0.2
Property _EdgeGain Float "Gain" 18
SubShader
  Pass
    Name SMOOTH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_TWO 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
  Pass
    Name SMOOTH_WIDE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define AA_TWO 1
#define AA_WIDE 1
    ENDGLSL
    GLSLFile Antialiasing.glsl
  EndPass
EndSubShader
