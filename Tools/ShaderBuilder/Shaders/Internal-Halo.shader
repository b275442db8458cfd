// Light halos: the strip's vertex colour shaped by the scene's falloff texture
// (_HaloFalloff, its alpha from the centre out), added over the scene.
Shader "Hidden/Internal-Halo"
SubShader
  Tag Queue Transparent
  Pass
    Name HALO
    Cull Off
    ZWrite Off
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
uniform lowp sampler2D _HaloFalloff;
in lowp vec4 vColor;
in highp vec2 vUV;
out lowp vec4 fragColor;
void main()
{
    lowp float falloff = texture(_HaloFalloff, vUV).a;
    fragColor = vec4(vColor.rgb * vColor.a * falloff, falloff);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
