// Blends _Overlay over the frame, _Intensity of the way; _UV_Transform
// rotates and scales the overlay's coordinates (x y the first row, z w the
// second). Passes: 0 add, 1 screen, 2 multiply, 3 overlay, 4 alpha blend.
Shader "Hidden/ScreenOverlay"
Property _MainTex Texture "Source" white 2D
Property _Overlay Texture "Overlay" grey 2D
Property _Intensity Float "Intensity" 1
Property _UV_Transform Vector "Overlay transform" 1 0 0 1
SubShader
  Pass
    Name ADD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OVERLAY_BLEND(color, overlay) (overlay * _Intensity + color)
    ENDGLSL
    GLSLFile ScreenOverlay.glsl
  EndPass
  Pass
    Name SCREEN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OVERLAY_BLEND(color, overlay) (1.0 - (1.0 - overlay * _Intensity) * (1.0 - color))
    ENDGLSL
    GLSLFile ScreenOverlay.glsl
  EndPass
  Pass
    Name MULTIPLY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OVERLAY_BLEND(color, overlay) (color * mix(vec4(1.0), overlay, _Intensity))
    ENDGLSL
    GLSLFile ScreenOverlay.glsl
  EndPass
  Pass
    Name OVERLAY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OVERLAY_BLEND(color, overlay) (mix(color, mix(2.0 * color * overlay, 1.0 - 2.0 * (1.0 - color) * (1.0 - overlay), step(0.5, color)), _Intensity))
    ENDGLSL
    GLSLFile ScreenOverlay.glsl
  EndPass
  Pass
    Name ALPHA_BLEND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define OVERLAY_BLEND(color, overlay) (mix(color, overlay, overlay.a * _Intensity))
    ENDGLSL
    GLSLFile ScreenOverlay.glsl
  EndPass
EndSubShader
