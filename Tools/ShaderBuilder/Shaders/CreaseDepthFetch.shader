// Crease shading's depth fetch: the camera's depth as linear depth (0 at the
// eye, 1 at the far plane) in every channel, so plain blurs can soften it.
Shader "Hidden/CreaseDepthFetch"
Property _MainTex Texture "Source" white 2D
SubShader
  Pass
    Name DEPTH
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
uniform highp vec4 _ZBufferParams;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    highp float depth = texture(_CameraDepthTexture, vUV).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    fragColor = vec4(linear01);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
