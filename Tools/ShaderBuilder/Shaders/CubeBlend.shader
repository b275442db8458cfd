// One cube face of a blend of two cubes: _TexA towards _TexB by _value, read at
// mip _Level; the quad's texture coordinates are the face's directions.
Shader "Hidden/CubeBlend"
Property _TexA Texture "A" grey Cube
Property _TexB Texture "B" grey Cube
Property _value Float "Blend" 0.5
SubShader
  Pass
    Name BLEND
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
uniform mediump samplerCube _TexA;
uniform mediump samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 vDir;
out mediump vec4 fragColor;
void main()
{
    fragColor = mix(textureLod(_TexA, vDir, _Level), textureLod(_TexB, vDir, _Level), _value);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
