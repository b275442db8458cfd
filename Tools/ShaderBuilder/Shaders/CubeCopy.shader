// One cube face copied from _MainTex at mip _Level (fractional levels filter
// between mips when the source is trilinear).
Shader "Hidden/CubeCopy"
Property _MainTex Texture "Source" grey Cube
SubShader
  Pass
    Name COPY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vDir;
void main()
{
    vDir = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump samplerCube _MainTex;
uniform highp float _Level;
in highp vec3 vDir;
out mediump vec4 fragColor;
void main()
{
    fragColor = textureLod(_MainTex, vDir, _Level);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
