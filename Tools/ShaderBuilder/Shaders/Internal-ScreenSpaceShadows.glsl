// The screen-space shadow mask of a directional light: each pixel's world
// position from the camera depth, its cascade from the split distances, then a
// depth comparison against the cascaded map, faded by the light's shadow data.
// Maps in the shadow-map format compare in the sampler ("SHADOWS_NATIVE"); raw
// depth maps are compared here.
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
#if defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
uniform highp mat4 orrery_CameraInvProjection;
uniform highp mat4 orrery_CameraToWorld;
uniform highp mat4 orrery_WorldToShadow[4];
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ShadowOffsets[4];
in highp vec2 vUV;
out lowp vec4 fragColor;

highp float Lit(highp vec3 coord)
{
    return CompareShadowDepth(_ShadowMapTexture, coord);
}

void main()
{
    highp float depth = texture(_CameraDepthTexture, vUV).r;
    highp vec4 view = orrery_CameraInvProjection * vec4(vUV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    highp vec4 world = orrery_CameraToWorld * vec4(view.xy, -view.z, 1.0);
    highp float z = -view.z;
    highp vec4 weights = vec4(greaterThanEqual(vec4(z), _LightSplitsNear)) * vec4(lessThan(vec4(z), _LightSplitsFar));
    highp vec4 coord = orrery_WorldToShadow[0] * world * weights.x + orrery_WorldToShadow[1] * world * weights.y +
                       orrery_WorldToShadow[2] * world * weights.z + orrery_WorldToShadow[3] * world * weights.w;
#if defined(SHADOWMAP_SOFT)
    highp float lit = 0.25 * (Lit(coord.xyz + _ShadowOffsets[0].xyz) + Lit(coord.xyz + _ShadowOffsets[1].xyz) +
                              Lit(coord.xyz + _ShadowOffsets[2].xyz) + Lit(coord.xyz + _ShadowOffsets[3].xyz));
#else
    highp float lit = Lit(coord.xyz);
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    highp float fade = clamp(z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    fragColor = vec4(mix(shadow, 1.0, fade));
}
#endif
