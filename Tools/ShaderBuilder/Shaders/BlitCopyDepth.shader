// Copies a depth texture: its depth becomes the quad's depth and its red channel.
Shader "Hidden/BlitCopyDepth"
Property _MainTex Texture "Depth" white 2D
SubShader
  Pass
    Name COPYDEPTH
    Cull Off
    ZTest Always
    ZWrite On
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
in highp vec2 vUV;
out highp vec4 fragColor;
void main()
{
    highp float depth = texture(_MainTex, vUV).r;
    gl_FragDepth = depth;
    fragColor = vec4(depth, depth, depth, 1.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
