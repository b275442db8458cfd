// Vertex colours times a tint, blended over what is there; used for lines and
// debug drawing.
Shader "Hidden/Internal-Colored"
Property _Color Color "Tint" 1 1 1 1
SubShader
  Tag Queue Transparent
  Pass
    Name MAIN
    Cull Off
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
out lowp vec4 vColor;
void main()
{
    vColor = in_COLOR0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
in lowp vec4 vColor;
out lowp vec4 fragColor;
void main()
{
    fragColor = vColor * _Color;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
