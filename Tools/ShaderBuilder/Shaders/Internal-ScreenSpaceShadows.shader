// Collects a directional light's cascaded shadow map into a screen-space
// mask. The sub-shaders differ by their "ShadowmapFilter" tag: hard shadows,
// four-tap soft ones, and hard ones for projections of the camera's own (every
// variant rebuilds positions with the inverse projection in the pixel shader).
// "SHADOWS_NATIVE" variants read maps that compare in the sampler.
Shader "Hidden/Internal-ScreenSpaceShadows"
SubShader
  Pass
    Cull Off
    ZWrite Off
    ZTest Always
    Variant SHADOWS_DEPTH
    Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES
    Variant SHADOWS_DEPTH SHADOWS_NATIVE
    Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE
    GLSL
#version 300 es
    ENDGLSL
    GLSLFile ShadowCompare.glsl
    GLSLFile Internal-ScreenSpaceShadows.glsl
  EndPass
EndSubShader
SubShader
  Tag ShadowmapFilter PCF_SOFT
  Pass
    Cull Off
    ZWrite Off
    ZTest Always
    Variant SHADOWS_DEPTH
    Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES
    Variant SHADOWS_DEPTH SHADOWS_NATIVE
    Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE
    GLSL
#version 300 es
#define SHADOWMAP_SOFT 1
    ENDGLSL
    GLSLFile ShadowCompare.glsl
    GLSLFile Internal-ScreenSpaceShadows.glsl
  EndPass
EndSubShader
SubShader
  Tag ShadowmapFilter HardShadow_FORCE_INV_PROJECTION_IN_PS
  Pass
    Cull Off
    ZWrite Off
    ZTest Always
    Variant SHADOWS_DEPTH
    Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES
    Variant SHADOWS_DEPTH SHADOWS_NATIVE
    Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE
    GLSL
#version 300 es
    ENDGLSL
    GLSLFile ShadowCompare.glsl
    GLSLFile Internal-ScreenSpaceShadows.glsl
  EndPass
EndSubShader
