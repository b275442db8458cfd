// The tonemapper: 0 adaptive Reinhard, 1 log luminance of the square copy,
// 2 adapt the kept state (blended), 3 set it, 4 the user curve, 5
// photographic, 6 filmic, 7 the optimized filmic curve, 8 simple Reinhard, 9
// one halving of the luminance chain, 10 adaptive Reinhard with a white point.
Shader "Hidden/Tonemapper"
Property _MainTex Texture "Source" white 2D
Property _SmallTex Texture "Adapted luminance" grey 2D
Property _Curve Texture "Curve" white 2D
Property _ExposureAdjustment Float "Exposure" 1.5
Property _RangeScale Float "Range scale" 1
Property _AdaptionSpeed Float "Adaptation speed" 1.5
Property _HdrParams Vector "Middle grey, white squared" 0.4 0.4 0.4 4
SubShader
  Pass
    Name ADAPTIVE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_ADAPTIVE 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name LOG_LUMINANCE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_LOG_LUMINANCE 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name ADAPT
    Cull Off
    ZTest Always
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#define PASS_ADAPT 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name ADAPT_FIRST
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_ADAPT_FIRST 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name CURVE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_CURVE 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name PHOTOGRAPHIC
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_PHOTOGRAPHIC 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name FILMIC
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_FILMIC 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name OPTIMIZED
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_OPTIMIZED 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name SIMPLE_REINHARD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_SIMPLE_REINHARD 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name HALVE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_HALVE 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
  Pass
    Name ADAPTIVE_WHITE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_ADAPTIVE_WHITE 1
    ENDGLSL
    GLSLFile Tonemapper.glsl
  EndPass
EndSubShader
