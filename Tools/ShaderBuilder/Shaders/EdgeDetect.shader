// Edge detection, one pass per mode (EdgeDetect.glsl).
Shader "Hidden/EdgeDetect"
Property _MainTex Texture "Source" white 2D
Property _Sensitivity Vector "Depth, normals" 1 1 1 1
Property _BgFade Float "Background fade" 0
Property _SampleDistance Float "Sample distance" 1
Property _BgColor Vector "Background colour" 1 1 1 1
Property _Exponent Float "Exponent" 1
Property _Threshold Float "Luminance threshold" 0.2
SubShader
  Pass
    Name THIN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define EDGE_THIN 1
    ENDGLSL
    GLSLFile EdgeDetect.glsl
  EndPass
  Pass
    Name THICK
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define EDGE_THICK 1
    ENDGLSL
    GLSLFile EdgeDetect.glsl
  EndPass
  Pass
    Name SOBEL
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define EDGE_SOBEL 1
    ENDGLSL
    GLSLFile EdgeDetect.glsl
  EndPass
  Pass
    Name SOBEL_THIN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define EDGE_SOBEL_THIN 1
    ENDGLSL
    GLSLFile EdgeDetect.glsl
  EndPass
  Pass
    Name LUMINANCE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define EDGE_LUMINANCE 1
    ENDGLSL
    GLSLFile EdgeDetect.glsl
  EndPass
EndSubShader
