// The camera motion blur's passes (CameraMotionBlur.shader and the
// compute-capable CameraMotionBlurCompute.shader), one define each. The
// velocity buffer holds screen velocities in pixels (rg), limited to
// _MaxVelocity; the tile passes keep the largest velocity of each tile and
// of its 3 x 3 neighbourhood; the gathers blur along them.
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
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _VelTex;
uniform highp sampler2D _TileMaxTex;
uniform highp sampler2D _NeighbourMaxTex;
uniform highp sampler2D _NoiseTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _InvViewProj;
uniform highp mat4 _PrevViewProj;
uniform highp mat4 _ToPrevViewProj;
uniform highp float _MaxVelocity;
uniform highp float _MaxRadius;
uniform highp float _MinVelocity;
uniform highp float _VelocityScale;
uniform highp float _Jitter;
uniform highp float _SoftZDistance;
uniform highp float _DebugScale;
uniform highp vec4 _BlurDirection;
in highp vec2 vUV;
out highp vec4 fragColor;
const int kTaps = 10;
// The largest tile, in texels: bounds the tile loops.
const int kMaxTile = 32;

highp vec2 Limit(highp vec2 v)
{
    highp float length2 = dot(v, v);
    return length2 > _MaxVelocity * _MaxVelocity ? v * (_MaxVelocity / sqrt(length2)) : v;
}
highp float LinearDepth(highp vec2 uv)
{
    return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
}
highp float Noise(highp vec2 uv)
{
    return texture(_NoiseTex, uv * 11.0).r * 2.0 - 1.0;
}
// Averages kTaps samples of the frame along the velocity in pixels.
highp vec4 Along(highp vec2 velocity, highp float jitter)
{
    highp vec4 sum = vec4(0.0);
    for (int i = 0; i < kTaps; ++i)
    {
        highp float t = (float(i) + 0.5 + jitter) / float(kTaps) - 0.5;
        sum += texture(_MainTex, vUV + velocity * t * _MainTex_TexelSize.xy);
    }
    return sum / float(kTaps);
}
highp vec2 LargerOf(highp vec2 a, highp vec2 b)
{
    return dot(a, a) >= dot(b, b) ? a : b;
}
void main()
{
#if defined(PASS_VELOCITY)
    // Where this pixel was in the previous frame, from its depth.
    highp float raw = texture(_CameraDepthTexture, vUV).r;
    highp vec4 clip = vec4(vUV * 2.0 - 1.0, raw * 2.0 - 1.0, 1.0);
    highp vec4 previous = _ToPrevViewProj * clip;
    previous /= previous.w;
    highp vec2 pixels = (vUV - (previous.xy * 0.5 + 0.5)) / _MainTex_TexelSize.xy;
    highp vec2 velocity = Limit(pixels * _VelocityScale);
    fragColor = vec4(length(velocity) < _MinVelocity ? vec2(0.0) : velocity, 0.0, 1.0);
#elif defined(PASS_DEBUG)
    fragColor = vec4(abs(texture(_MainTex, vUV).rg) * _DebugScale / max(_MaxVelocity, 1.0), 0.0, 1.0);
#elif defined(PASS_TILE_MAX)
    // One output texel covers the velocity texels of its tile.
    highp vec2 tileOrigin = vUV - 0.5 * _MaxRadius * _MainTex_TexelSize.xy;
    highp vec2 largest = vec2(0.0);
    for (int y = 0; y < kMaxTile; ++y)
        for (int x = 0; x < kMaxTile; ++x)
        {
            if (float(x) >= _MaxRadius || float(y) >= _MaxRadius)
                continue;
            highp vec2 uv = tileOrigin + (vec2(x, y) + 0.5) * _MainTex_TexelSize.xy;
            largest = LargerOf(largest, texture(_MainTex, uv).rg);
        }
    fragColor = vec4(largest, 0.0, 1.0);
#elif defined(PASS_NEIGHBOUR_MAX)
    highp vec2 largest = vec2(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            largest = LargerOf(largest, texture(_MainTex, vUV + vec2(x, y) * _MainTex_TexelSize.xy).rg);
    fragColor = vec4(largest, 0.0, 1.0);
#elif defined(PASS_GATHER) || defined(PASS_GATHER_DISC)
    // Along the neighbourhood's largest velocity, keeping samples in front
    // of this pixel (soft depth) so foreground edges do not smear back.
    highp vec2 dominant = texture(_NeighbourMaxTex, vUV).rg;
    highp vec4 centre = texture(_MainTex, vUV);
    if (length(dominant) < _MinVelocity + 0.5)
    {
        fragColor = centre;
        return;
    }
    highp float depth = LinearDepth(vUV);
    highp float jitter = Noise(vUV) * _Jitter;
    highp vec4 sum = centre;
    highp float weight = 1.0;
    for (int i = 0; i < kTaps; ++i)
    {
        highp float t = (float(i) + 0.5 + jitter) / float(kTaps) - 0.5;
#if defined(PASS_GATHER_DISC)
        highp float angle = float(i) * 2.39996;
        highp vec2 offset = (dominant * t + vec2(cos(angle), sin(angle)) * 0.25 * abs(t) * length(dominant));
#else
        highp vec2 offset = dominant * t;
#endif
        highp vec2 uv = vUV + offset * _MainTex_TexelSize.xy;
        highp float sampleDepth = LinearDepth(uv);
        highp float w = clamp(1.0 - (depth - sampleDepth) / max(_SoftZDistance, 1e-5), 0.0, 1.0);
        sum += texture(_MainTex, uv) * w;
        weight += w;
    }
    fragColor = sum / weight;
#elif defined(PASS_PER_PIXEL)
    fragColor = Along(texture(_VelTex, vUV).rg, Noise(vUV) * _Jitter);
#elif defined(PASS_SCREEN_VECTOR)
    // y moves the picture sideways and z up or down, x spins it about the
    // centre and w zooms it, each in pixels at the frame's edge.
    highp vec2 fromCentre = vUV - 0.5;
    highp vec2 spin = vec2(-fromCentre.y, fromCentre.x) * 2.0 * _BlurDirection.x;
    highp vec2 zoom = fromCentre * 2.0 * _BlurDirection.w;
    highp vec2 velocity = Limit((_BlurDirection.yz + spin + zoom) * _VelocityScale);
    fragColor = Along(velocity, Noise(vUV) * _Jitter);
#endif
}
#endif
