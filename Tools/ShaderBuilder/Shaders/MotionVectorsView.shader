// The camera's motion vectors shown over what it drew: each pixel takes its texel
// of "_CameraMotionVectorsTexture" (set by the camera's motion pass before
// transparent objects draw), the horizontal motion's size in red and the vertical
// motion's in green, magnified so a fraction of a pixel reads as full colour;
// still pixels read black.
Shader "Hidden/MotionVectorsView"
SubShader
  Tag Queue Transparent
  Tag RenderType Transparent
  Pass
    Name VIEW
    Cull Off
    ZTest Always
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
uniform highp sampler2D _CameraMotionVectorsTexture;
out mediump vec4 fragColor;
void main()
{
    highp vec2 motion = texelFetch(_CameraMotionVectorsTexture, ivec2(gl_FragCoord.xy), 0).rg;
    fragColor = vec4(min(abs(motion) * 4000.0, vec2(1.0)), 0.0, 1.0);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
