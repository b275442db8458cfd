// Deferred reflections: pass 0 draws one reflection probe (its box, or a
// screen quad) over the G-buffer, sampling "orrery_SpecCube0" along each
// pixel's reflected view ray (box-projected when the probe asks) and fading
// in over the probe's blend distance; pass 1 adds the reflections target
// ("_CameraReflectionsTexture") to the emission target (multiplied into the
// LDR buffer as exp2(-x), added in HDR).
Shader "Hidden/Internal-DeferredReflections"
Property _SrcBlend Float "Source blend" 1
Property _DstBlend Float "Destination blend" 0
SubShader
  Pass
    Name PROBE
    ZWrite Off
    Blend [_SrcBlend] [_DstBlend]
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec4 vScreenPos;
void main()
{
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
    vScreenPos = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform highp mat4 orrery_CameraInvProjection;
uniform highp mat4 orrery_CameraToWorld;
uniform mediump samplerCube orrery_SpecCube0;
uniform mediump vec4 orrery_SpecCube0_HDR;
uniform highp vec4 orrery_SpecCube0_BoxMin;
uniform highp vec4 orrery_SpecCube0_BoxMax;
uniform highp vec4 orrery_SpecCube0_ProbePosition;
uniform highp vec4 orrery_SpecCube1_ProbePosition;
in highp vec4 vScreenPos;
out mediump vec4 fragColor;
void main()
{
    highp vec2 uv = vScreenPos.xy / vScreenPos.w * 0.5 + 0.5;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = orrery_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    highp vec3 world = (orrery_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    mediump vec4 specular = texture(_CameraGBufferTexture1, uv);
    mediump vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    highp vec3 ray = reflect(normalize(world - orrery_CameraToWorld[3].xyz), n);
    if (orrery_SpecCube0_ProbePosition.w > 0.0)
    {
        // Box projection: the ray from the pixel to the box wall, seen from the probe.
        highp vec3 toMax = (orrery_SpecCube0_BoxMax.xyz - world) / ray;
        highp vec3 toMin = (orrery_SpecCube0_BoxMin.xyz - world) / ray;
        highp vec3 far = max(toMax, toMin);
        ray = world + ray * min(min(far.x, far.y), far.z) - orrery_SpecCube0_ProbePosition.xyz;
    }
    mediump vec4 sampled = textureLod(orrery_SpecCube0, ray, (1.0 - specular.a) * 6.0);
    mediump vec3 decoded = orrery_SpecCube0_HDR.w == 1.0
                               ? orrery_SpecCube0_HDR.x * pow(sampled.a, orrery_SpecCube0_HDR.y) * sampled.rgb
                               : orrery_SpecCube0_HDR.x * sampled.rgb;
    // Weight 1 inside the box, fading to 0 over the blend distance outside it.
    highp vec3 outside = max(max(orrery_SpecCube0_BoxMin.xyz - world, world - orrery_SpecCube0_BoxMax.xyz), 0.0);
    highp float weight = clamp(1.0 - length(outside) / orrery_SpecCube1_ProbePosition.w, 0.0, 1.0);
    fragColor = vec4(decoded * specular.rgb, weight);
}
#endif
    ENDGLSL
  EndPass
  Pass
    Name ADD
    Cull Off
    ZTest Always
    ZWrite Off
    Blend [_SrcBlend] [_DstBlend]
    Variant
    Variant ORRERY_HDR_ON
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
uniform mediump sampler2D _CameraReflectionsTexture;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    mediump vec3 reflections = texture(_CameraReflectionsTexture, vUV).rgb;
#if defined(ORRERY_HDR_ON)
    fragColor = vec4(reflections, 0.0);
#else
    fragColor = vec4(exp2(-reflections), 1.0);
#endif
}
#endif
    ENDGLSL
  EndPass
EndSubShader
