// Deferred shading: pass 0 lights the G-buffer with one light (its blend from
// "_SrcBlend"/"_DstBlend": DstColor Zero into the LDR buffer, One One in HDR);
// pass 1 brings the LDR light buffer ("_LightBuffer") into the camera target on
// the pixels the G-buffer pass drew ("_StencilNonBackground").
Shader "Hidden/Internal-DeferredShading"
Property _SrcBlend Float "Source blend" 1
Property _DstBlend Float "Destination blend" 1
SubShader
  Pass
    Name LIGHT
    ZWrite Off
    Blend [_SrcBlend] [_DstBlend]
    Variant DIRECTIONAL
    Variant DIRECTIONAL ORRERY_HDR_ON
    Variant DIRECTIONAL SHADOWS_SCREEN
    Variant DIRECTIONAL SHADOWS_SCREEN ORRERY_HDR_ON
    Variant SPOT
    Variant SPOT ORRERY_HDR_ON
    Variant SPOT SHADOWS_DEPTH
    Variant SPOT SHADOWS_DEPTH ORRERY_HDR_ON
    Variant SPOT SHADOWS_DEPTH SHADOWS_NATIVE
    Variant SPOT SHADOWS_DEPTH SHADOWS_NATIVE ORRERY_HDR_ON
    Variant POINT
    Variant POINT ORRERY_HDR_ON
    Variant POINT SHADOWS_CUBE
    Variant POINT SHADOWS_CUBE ORRERY_HDR_ON
    GLSL
#version 300 es
    ENDGLSL
    GLSLFile ShadowCompare.glsl
    GLSLFile Internal-DeferredLight.glsl
  EndPass
  Pass
    Name FINAL
    Cull Off
    ZTest Always
    ZWrite Off
    Stencil Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] Comp Equal Pass Keep Fail Keep ZFail Keep
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _LightBuffer;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    fragColor = vec4(-log2(max(texture(_LightBuffer, vUV).rgb, vec3(1e-4))), 1.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
