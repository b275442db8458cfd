// The camera's motion: each pixel's world position from the camera depth, seen
// through last frame's and this frame's view-projection.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform highp mat4 orrery_CameraInvProjection;
uniform highp mat4 orrery_CameraToWorld;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
in highp vec2 vUV;
out highp vec4 fragColor;
void main()
{
    highp float depth = texture(_CameraDepthTexture, vUV).r;
    highp vec4 view = orrery_CameraInvProjection * vec4(vUV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    highp vec4 world = orrery_CameraToWorld * vec4(view.xy, -view.z, 1.0);
    highp vec4 current = _NonJitteredVP * world;
    highp vec4 previous = _PreviousVP * world;
    fragColor = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#ifdef MOTION_WRITES_DEPTH
    gl_FragDepth = depth;
#endif
}
#endif
