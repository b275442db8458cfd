// Global fog (GlobalFog.shader): the quad's vertex z picks its far-plane
// corner ray from _FrustumCornersWS; with the linear depth it gives the
// world position. Height fog integrates the density up to _HeightParams.x
// (y the camera's height above it, z 1 inside, w half the density); distance
// fog follows the scene's fog mode (_SceneFogMode x, y radial) with
// _SceneFogParams, pushed back by _DistanceParams.x; _DistanceParams.y 1
// leaves far-plane pixels clear.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp mat4 _FrustumCornersWS;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
out highp vec3 vRay;
void main()
{
    vUV = in_TEXCOORD0;
    int row = int(in_POSITION0.z + 0.5);
    vRay = vec3(_FrustumCornersWS[0][row], _FrustumCornersWS[1][row], _FrustumCornersWS[2][row]);
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * vec4(in_POSITION0.xy, 0.1, 1.0));
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CameraWS;
uniform highp vec4 _HeightParams;
uniform highp vec4 _DistanceParams;
uniform highp vec4 _SceneFogParams;
uniform highp vec4 _SceneFogMode;
uniform mediump vec4 orrery_FogColor;
in highp vec2 vUV;
in highp vec3 vRay;
out mediump vec4 fragColor;

highp float HeightFog(highp vec3 toPixel)
{
    highp float fDotP = _CameraWS.y + toPixel.y - _HeightParams.x;
    highp float fDotV = toPixel.y;
    highp float k = _HeightParams.z;
    highp float c1 = k * (_HeightParams.y + fDotP);
    highp float c2 = (1.0 - 2.0 * k) * fDotP;
    highp float g = min(c2, 0.0);
    g = -length(toPixel) * _HeightParams.w * (c1 - g * g / abs(fDotV + 1e-5));
    return g;
}
highp float DistanceFog(highp float distance)
{
    highp float d = max(0.0, distance + _DistanceParams.x);
    if (_SceneFogMode.x < 1.5)
        return d * _SceneFogParams.z + _SceneFogParams.w;
    if (_SceneFogMode.x < 2.5)
        return exp2(-_SceneFogParams.y * d);
    highp float e = _SceneFogParams.x * d;
    return exp2(-e * e);
}
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
    highp float raw = texture(_CameraDepthTexture, vUV).r;
    highp float depth01 = 1.0 / (_ZBufferParams.x * raw + _ZBufferParams.y);
    highp vec3 toPixel = vRay * depth01;
    highp float distance = _SceneFogMode.y > 0.5 ? length(toPixel) : depth01 * length(vRay);
    highp float exposure = 1.0;
#if defined(FOG_DISTANCE) || defined(FOG_BOTH)
    exposure = clamp(DistanceFog(distance), 0.0, 1.0);
    if (_DistanceParams.y < 1.5 && depth01 > 0.9999)
        exposure = 1.0;
#endif
#if defined(FOG_HEIGHT) || defined(FOG_BOTH)
    exposure *= clamp(exp2(HeightFog(toPixel)), 0.0, 1.0);
#endif
    fragColor = mix(orrery_FogColor, color, exposure);
}
#endif
