// The scatter path's point sprites (DepthOfFieldBokehScatter.shader, passes 1
// and 2): each point is one spawned sprite, shaped by _SpriteTex.
#ifdef VERTEX
uniform highp vec4 _Screen;
void main()
{
    // No buffer reads in GLSL ES 3.0: the point is placed beyond the far plane.
    gl_PointSize = max(_Screen.z * SPRITES_SCALE, 1.0);
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _SpriteTex;
uniform highp vec4 _BokehParams;
out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_SpriteTex, gl_PointCoord) * _BokehParams.y;
}
#endif
