// The older depth of field: the composites (0, 4; 1 and 2 show the focus),
// the blur amount into alpha (3, background; 5, foreground), the smooth
// downsample (6), the bokeh sprites added on (8) and their extraction (11).
// Passes 7, 9 and 10 are not drawn by the effect and copy.
Shader "Hidden/DepthOfFieldDeprecated"
Property _MainTex Texture "Source" white 2D
Property _TapLowBackground Texture "Defocused background" black 2D
Property _TapMedium Texture "Medium blur" black 2D
Property _TapLowForeground Texture "Defocused foreground" black 2D
Property _ForegroundBlurExtrude Float "Foreground extrude" 1.15
Property _CurveParams Vector "Focus curve" 1 1 0 0.1
Property _InvRenderTargetSize Vector "Texel size" 0.001 0.001 0 0
Property _Threshold Vector "Bokeh thresholds" 0.1 0.55 0.95 0
SubShader
  Pass
    Name BACKGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_BACKGROUND 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name VISUALIZE_FOREGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_VISUALIZE_FOREGROUND 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name VISUALIZE_BACKGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_VISUALIZE_BACKGROUND 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name COC
    Cull Off
    ZTest Always
    ZWrite Off
    ColorMask A
    GLSL
#version 300 es
#define PASS_COC 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name FOREGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_FOREGROUND 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name FOREGROUND_COC
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_FOREGROUND_COC 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name SMOOTH_DOWNSAMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_SMOOTH_DOWNSAMPLE 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name COPY_7
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name ADD_BOKEH
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name COPY_9
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name COPY_10
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
  Pass
    Name BOKEH_EXTRACT
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_BOKEH_EXTRACT 1
    ENDGLSL
    GLSLFile DepthOfFieldDeprecated.glsl
  EndPass
EndSubShader
