// Lens flares: camera-facing quads of the flare texture (_FlareTexture), tinted
// by their vertex colour and added over the image without depth.
Shader "Hidden/Internal-Flare"
SubShader
  Tag Queue Overlay
  Pass
    Name FLARE
    Cull Off
    ZWrite Off
    ZTest Always
    Blend One One
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 vUV;
void main()
{
    vColor = in_COLOR0;
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _FlareTexture;
in lowp vec4 vColor;
in highp vec2 vUV;
out lowp vec4 fragColor;
void main()
{
    lowp vec4 texel = texture(_FlareTexture, vUV);
    fragColor = vec4(texel.rgb * vColor.rgb, texel.a * vColor.a);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
