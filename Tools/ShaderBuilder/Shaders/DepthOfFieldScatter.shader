// Depth of field (lens blur): the blur amount into alpha (0, 13 with the
// dilated foreground), foreground passes (2 to 4), blurs (5, 11, 17, 19),
// downsamples (6, 15), the composites (9, 12, 18) and the focus view (16).
// Passes 1, 7, 8, 10 and 14 are not drawn by the effect and copy.
Shader "Hidden/DepthOfFieldScatter"
Property _MainTex Texture "Source" white 2D
Property _LowRez Texture "Blurred" black 2D
Property _FgOverlap Texture "Foreground blur amount" black 2D
Property _CurveParams Vector "Focus curve" 1 0.05 1 0.1
Property _Offsets Vector "Offsets" 0 1 0 1
SubShader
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
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COPY_1
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name FOREGROUND_BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_FOREGROUND_BLUR 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name FOREGROUND_MERGE
    Cull Off
    ZTest Always
    ZWrite Off
    ColorMask A
    Blend One One
    GLSL
#version 300 es
#define PASS_FOREGROUND_MERGE 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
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
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name BOX_BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_BOX_BLUR 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name DOWNSAMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DOWNSAMPLE 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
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
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COPY_8
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name SCATTER_COMPOSE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_SCATTER_COMPOSE 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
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
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name DISC_LOW
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DISC_LOW 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COMPOSE_LOW
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COMPOSE_LOW 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COC_WITH_FOREGROUND
    Cull Off
    ZTest Always
    ZWrite Off
    ColorMask A
    GLSL
#version 300 es
#define PASS_COC_WITH_FOREGROUND 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COPY_14
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name DOWNSAMPLE_COLOUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DOWNSAMPLE_COLOUR 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name VISUALIZE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_VISUALIZE 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name DISC_HIGH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_DISC_HIGH 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COMPOSE_HIGH
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COMPOSE_HIGH 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COLOUR_BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COLOUR_BLUR 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name COPY_KEEP_COC
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_COPY 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
  Pass
    Name BOX_BLUR_MERGE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define PASS_BOX_BLUR 1
    ENDGLSL
    GLSLFile DepthOfFieldScatter.glsl
  EndPass
EndSubShader
