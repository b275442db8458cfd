// One colour, unlit: the realtime-GI debug overlay's frames and bounding boxes.
Shader "Unlit/Color"
Property _Color Color "Colour" 1 1 1 1
SubShader
  Tag Queue Geometry
  Pass
    Name MAIN
    Cull Off
    ZWrite Off
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
    fragColor = _Color;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
