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
in lowp vec4 vColor;
out lowp vec4 fragColor;
void main()
{
    fragColor = vColor;
}
#endif
