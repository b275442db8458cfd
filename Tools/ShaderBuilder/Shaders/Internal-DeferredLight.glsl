// One light over the screen, for the deferred G-buffer ("_CameraGBufferTexture0"
// albedo, "_CameraGBufferTexture2" normals) or, with ORRERY_PREPASS, for the
// prepass normals ("_CameraNormalsTexture", light only, no albedo). Positions
// come back from "_CameraDepthTexture" through the inverse projection, so quads
// and light volumes share the program. Without ORRERY_HDR_ON lights go to an
// LDR buffer as exp2(-light), multiplied in (DstColor Zero); HDR adds them.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec4 vScreenPos;
void main()
{
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
    vScreenPos = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
#if defined(ORRERY_PREPASS)
uniform mediump sampler2D _CameraNormalsTexture;
#else
uniform lowp sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraGBufferTexture2;
#endif
uniform highp mat4 orrery_CameraInvProjection;
uniform highp mat4 orrery_CameraToWorld;
uniform highp mat4 orrery_WorldToLight;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
uniform lowp sampler2D _LightTexture0;
uniform mediump sampler2D _LightTextureB0;
uniform highp vec4 _LightShadowData;
#if defined(SHADOWS_SCREEN)
uniform lowp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH) && defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 orrery_WorldToShadow[4];
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 orrery_WorldToShadow[4];
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
#endif
in highp vec4 vScreenPos;
out mediump vec4 fragColor;

highp float Shadow(highp vec2 uv, highp vec3 world)
{
#if defined(SHADOWS_SCREEN)
    return texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    highp vec4 coord = orrery_WorldToShadow[0] * vec4(world, 1.0);
    return mix(_LightShadowData.x, 1.0, CompareShadowDepth(_ShadowMapTexture, coord.xyz / coord.w));
#elif defined(SHADOWS_CUBE)
    highp float lit = CompareShadowDistance(_ShadowMapTexture, world - _LightPositionRange.xyz,
                                            _LightPositionRange.w * _LightProjectionParams.w);
    return mix(_LightShadowData.x, 1.0, lit);
#else
    return 1.0;
#endif
}

void main()
{
    highp vec2 uv = vScreenPos.xy / vScreenPos.w * 0.5 + 0.5;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = orrery_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    highp vec3 world = (orrery_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
#if defined(ORRERY_PREPASS)
    mediump vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
    mediump vec3 albedo = vec3(1.0);
#else
    mediump vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    mediump vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
#endif
#if defined(DIRECTIONAL)
    highp vec3 toLight = -_LightDir.xyz;
    mediump float atten = 1.0;
#else
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
#if defined(SPOT)
    // The cookie over the cone and a fall-off to the range, as the forward pass lights it.
    highp vec4 lightCoord = orrery_WorldToLight * vec4(world, 1.0);
    mediump float atten = lightCoord.w > 0.0 ? texture(_LightTexture0, lightCoord.xy / lightCoord.w).w : 0.0;
    atten *= max(0.0, 1.0 - distSq * _LightPos.w);
#else
    mediump float atten = texture(_LightTextureB0, vec2(distSq * _LightPos.w)).a;
#endif
#endif
    mediump float diffuse = max(0.0, dot(n, normalize(toLight)));
    mediump vec3 light = _LightColor.rgb * albedo * (diffuse * atten * Shadow(uv, world));
#if defined(ORRERY_HDR_ON)
    fragColor = vec4(light, 1.0);
#else
    fragColor = vec4(exp2(-light), 1.0);
#endif
}
#endif
