// The camera's depth-normals texture on the deferred paths, made from the camera
// depth and the G-buffer's world normals instead of a second pass over the
// objects: view-space normals stereographically packed into red and green,
// linear depth over the far plane into blue and alpha, as
// "Hidden/Internal-DepthNormalsTexture" writes them.
Shader "Hidden/Internal-CombineDepthNormals"
SubShader
  Pass
    Cull Off
    ZTest Always
    ZWrite Off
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
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform highp mat4 orrery_CameraInvProjection;
uniform highp mat4 orrery_CameraToWorld;
uniform highp vec4 _ProjectionParams;
in highp vec2 vUV;
out highp vec4 fragColor;
void main()
{
    highp float depth = texture(_CameraDepthTexture, vUV).r;
    highp vec4 view = orrery_CameraInvProjection * vec4(vUV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    // World to camera (z forward) by the transposed rotation, then to view space (z backward).
    highp vec3 camera = normalize(texture(_CameraGBufferTexture2, vUV).xyz * 2.0 - 1.0) * mat3(orrery_CameraToWorld);
    highp vec3 n = vec3(camera.xy, -camera.z);
    highp vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 depthBits = fract(vec2(1.0, 255.0) * clamp(-view.z * _ProjectionParams.w, 0.0, 0.9999));
    depthBits.x -= depthBits.y / 255.0;
    fragColor = depth >= 1.0 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(encoded, depthBits);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
