// An object's own screen-space motion, from its previous and current transforms
// seen through last frame's and this frame's non-jittered view-projection, in red
// and green ("_ForceNoMotion" writes none).
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _PreviousM;
uniform highp float _MotionVectorDepthBias;
in highp vec4 in_POSITION0;
out highp vec4 vCurrent;
out highp vec4 vPrevious;
void main()
{
    vCurrent = _NonJitteredVP * (orrery_ObjectToWorld * in_POSITION0);
    vPrevious = _PreviousVP * (_PreviousM * in_POSITION0);
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
}
#endif
#ifdef FRAGMENT
uniform highp float _ForceNoMotion;
in highp vec4 vCurrent;
in highp vec4 vPrevious;
out highp vec4 fragColor;
void main()
{
    highp vec2 motion = (vCurrent.xy / vCurrent.w - vPrevious.xy / vPrevious.w) * 0.5;
    fragColor = _ForceNoMotion > 0.5 ? vec4(0.0) : vec4(motion, 0.0, 1.0);
}
#endif
