// The tile gather for devices that run compute: 0 tile maxima, 1
// neighbourhood maxima, 2 the gather.
Shader "Hidden/CameraMotionBlurCompute"
Property _MainTex Texture "Source" white 2D
Property _VelTex Texture "Velocities" black 2D
Property _NeighbourMaxTex Texture "Neighbourhood maxima" black 2D
Property _NoiseTex Texture "Jitter noise" grey 2D
Property _MaxRadius Float "Largest radius" 8
Property _MinVelocity Float "Smallest velocity" 0.1
Property _VelocityScale Float "Velocity scale" 0.375
Property _Jitter Float "Jitter" 0.05
Property _SoftZDistance Float "Soft depth" 0.005
SubShader
  Pass
    Name TILE_MAX
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_TILE_MAX 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
  Pass
    Name NEIGHBOUR_MAX
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_NEIGHBOUR_MAX 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
  Pass
    Name GATHER
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_GATHER 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
EndSubShader
