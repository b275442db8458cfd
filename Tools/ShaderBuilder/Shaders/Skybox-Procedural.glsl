#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vDirection;
void main()
{
    // The sphere's texture coordinate is its unit direction.
    vDirection = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _SkyTint;
uniform mediump vec4 _HorizonColor;
uniform mediump vec4 _GroundColor;
uniform mediump float _Exposure;
uniform mediump float _SunSize;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
in highp vec3 vDirection;
out mediump vec4 fragColor;
void main()
{
    highp vec3 direction = normalize(vDirection);
    mediump float up = direction.y;
    mediump vec3 sky = mix(_HorizonColor.rgb, _SkyTint.rgb, pow(clamp(up, 0.0, 1.0), 0.5));
    mediump vec3 ground = mix(_HorizonColor.rgb, _GroundColor.rgb, clamp(-up * 4.0, 0.0, 1.0));
    mediump vec3 colour = up >= 0.0 ? sky : ground;
    // The sun sits where the light comes from.
    highp float toSun = dot(direction, normalize(_WorldSpaceLightPos0.xyz + vec3(0.0, 0.0, 1e-6)));
    mediump float disc = smoothstep(1.0 - _SunSize * 0.5, 1.0 - _SunSize * 0.25, toSun);
    colour += _LightColor0.rgb * disc;
    fragColor = vec4(colour * _Exposure, 1.0);
}
#endif
