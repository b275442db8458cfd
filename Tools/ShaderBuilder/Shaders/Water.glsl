// The water surface: its colour, plus the mirrored view (reflective and
// refractive variants) and the view through the surface (refractive), both
// sampled where the fragment lies on the screen, shifted by the scrolling
// ripples.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec4 vClip;
out highp vec3 vWorld;
void main()
{
    highp vec4 world = orrery_ObjectToWorld * in_POSITION0;
    vWorld = world.xyz;
    vClip = orrery_MatrixVP * world;
    gl_Position = vClip;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _WaterColor;
uniform mediump float _ReflectionStrength;
uniform mediump float _RefractionStrength;
uniform highp vec4 _WaveOffset;
uniform highp vec4 _WaveScale4;
uniform highp vec4 _WaveSpeed;
uniform highp float _WaveScale;
uniform mediump vec4 _SpecularDir;
uniform mediump sampler2D _ReflectionTex;
uniform mediump sampler2D _RefractionTex;
in highp vec4 vClip;
in highp vec3 vWorld;
out mediump vec4 fragColor;
void main()
{
    highp vec2 screen = vClip.xy / vClip.w * 0.5 + 0.5;
    highp vec2 ripple = sin(vWorld.xz * _WaveScale4.xy * 40.0 + _WaveOffset.xy * 6.2831853) * 0.002;
    mediump vec4 color = _WaterColor;
#if defined(WATER_REFLECTIVE) || defined(WATER_REFRACTIVE)
    color.rgb += texture(_ReflectionTex, screen + ripple).rgb * _ReflectionStrength;
#endif
#ifdef WATER_REFRACTIVE
    color.rgb += texture(_RefractionTex, screen - ripple).rgb * _RefractionStrength;
#endif
    fragColor = vec4(min(color.rgb, vec3(1.0)), color.a);
}
#endif
