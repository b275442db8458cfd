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
    ENDGLSL
    GLSLFile Internal-ObjectMotion.glsl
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
