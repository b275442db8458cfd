// The camera motion blur: 0 velocities from depth, 1 the velocity view, 2
// tile maxima, 3 neighbourhood maxima, 4 the tile gather, 5 the per-pixel
// blur, 6 the screen-wide vector, 7 the tile gather over a disc.
Shader "Hidden/CameraMotionBlur"
Property _MainTex Texture "Source" white 2D
Property _VelTex Texture "Velocities" black 2D
Property _NeighbourMaxTex Texture "Neighbourhood maxima" black 2D
Property _NoiseTex Texture "Jitter noise" grey 2D
Property _MaxRadius Float "Largest radius" 8
Property _MinVelocity Float "Smallest velocity" 0.1
Property _VelocityScale Float "Velocity scale" 0.375
Property _Jitter Float "Jitter" 0.05
Property _SoftZDistance Float "Soft depth" 0.005
Property _TileMaxTex Texture "Tile maxima" black 2D
Property _MaxVelocity Float "Largest velocity" 8
Property _BlurDirection Vector "Screen blur vector" 0 0 0 0
Property _DebugScale Float "Debug brightness" 1
SubShader
  Pass
    Name VELOCITY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_VELOCITY 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
  Pass
    Name DEBUG
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DEBUG 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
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
  Pass
    Name PER_PIXEL
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_PER_PIXEL 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
  Pass
    Name SCREEN_VECTOR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_SCREEN_VECTOR 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
  Pass
    Name GATHER_DISC
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_GATHER_DISC 1
    ENDGLSL
    GLSLFile CameraMotionBlur.glsl
  EndPass
EndSubShader
