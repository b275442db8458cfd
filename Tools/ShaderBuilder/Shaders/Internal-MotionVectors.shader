// Motion vectors: pass 0 draws an object's own motion from its previous and
// current transforms; passes 1 and 2 draw the camera's motion over the whole
// screen from the camera depth (pass 2 where the motion target has a depth
// buffer of its own). Each writes the screen-space motion in red and green.
Shader "Hidden/Internal-MotionVectors"
SubShader
  Pass
    Name MOTIONVECTORS
    Tag LightMode MotionVectors
    Cull Back
    ZTest LEqual
    ZWrite Off
    GLSL
#version 300 es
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
    ENDGLSL
  EndPass
  Pass
    Name CAMERA
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
    ENDGLSL
    GLSLFile Internal-MotionVectors.glsl
  EndPass
  Pass
    Name CAMERA_OWN_DEPTH
    Cull Off
    ZTest Always
    ZWrite On
    GLSL
#version 300 es
#define MOTION_WRITES_DEPTH 1
    ENDGLSL
    GLSLFile Internal-MotionVectors.glsl
  EndPass
EndSubShader
