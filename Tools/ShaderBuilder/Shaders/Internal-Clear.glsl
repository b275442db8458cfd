#version 300 es
#ifdef VERTEX
uniform highp float _Depth;
in highp vec4 in_POSITION0;
void main()
{
    // Positions arrive in clip space; the depth is the one asked for.
    gl_Position = vec4(in_POSITION0.xy, _Depth * 2.0 - 1.0, 1.0);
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
