// Legacy prepass lighting: one light into the light buffer from the prepass
// normals and the camera depth; pass 0 into an LDR buffer (exp2(-light),
// multiplied in), pass 1 into an HDR one (added).
Shader "Hidden/Internal-PrePassLighting"
SubShader
  Pass
    Name LDR
    ZWrite Off
    Blend DstColor Zero
    Variant DIRECTIONAL
    Variant DIRECTIONAL SHADOWS_SCREEN
    Variant SPOT
    Variant SPOT SHADOWS_DEPTH
    Variant SPOT SHADOWS_DEPTH SHADOWS_NATIVE
    Variant POINT
    Variant POINT SHADOWS_CUBE
    GLSL
#version 300 es
#define ORRERY_PREPASS 1
    ENDGLSL
    GLSLFile ShadowCompare.glsl
    GLSLFile Internal-DeferredLight.glsl
  EndPass
  Pass
    Name HDR
    ZWrite Off
    Blend One One
    Variant DIRECTIONAL
    Variant DIRECTIONAL SHADOWS_SCREEN
    Variant SPOT
    Variant SPOT SHADOWS_DEPTH
    Variant SPOT SHADOWS_DEPTH SHADOWS_NATIVE
    Variant POINT
    Variant POINT SHADOWS_CUBE
    GLSL
#version 300 es
#define ORRERY_PREPASS 1
#define ORRERY_HDR_ON 1
    ENDGLSL
    GLSLFile ShadowCompare.glsl
    GLSLFile Internal-DeferredLight.glsl
  EndPass
EndSubShader
