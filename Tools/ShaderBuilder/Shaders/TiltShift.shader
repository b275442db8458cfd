// Tilt shift: 0 and 1 band and circle with few samples, 2 and 3 with more,
// 4 and 5 with most; 6 composes a reduced-size blur (TiltShift.glsl).
Shader "Hidden/TiltShift"
Property _MainTex Texture "Source" white 2D
Property _Blurred Texture "Blurred" white 2D
Property _BlurSize Float "Largest blur" 5
Property _BlurArea Float "Band size" 1
SubShader
  Pass
    Name BAND_LOW
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 6
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
  Pass
    Name CIRCLE_LOW
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 6
#define TILT_CIRCLE 1
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
  Pass
    Name BAND_MEDIUM
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 12
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
  Pass
    Name CIRCLE_MEDIUM
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 12
#define TILT_CIRCLE 1
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
  Pass
    Name BAND_HIGH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 24
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
  Pass
    Name CIRCLE_HIGH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 24
#define TILT_CIRCLE 1
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
  Pass
    Name COMPOSE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define TILT_TAPS 1
#define TILT_COMPOSE 1
    ENDGLSL
    GLSLFile TiltShift.glsl
  EndPass
EndSubShader
