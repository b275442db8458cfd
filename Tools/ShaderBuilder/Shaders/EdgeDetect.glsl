// Edge detection's passes (EdgeDetect.shader), by the mode: 0 thin edges of
// depth and normals (a cross of four samples), 1 the same at double reach, 2
// a Sobel filter on depth, 3 the Sobel filter at half reach, 4 luminance
// edges. _Sensitivity x scales depth and y normals; _BgFade fades the frame
// towards _BgColor; _Exponent and _Threshold shape the Sobel and luminance
// edges.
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
uniform mediump sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Sensitivity;
uniform highp float _BgFade;
uniform highp float _SampleDistance;
uniform highp vec4 _BgColor;
uniform highp float _Exponent;
uniform highp float _Threshold;
in highp vec2 vUV;
out mediump vec4 fragColor;

highp float Depth(highp vec2 uv)
{
    return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
}
highp float Luma(highp vec2 uv)
{
    return dot(texture(_MainTex, uv).rgb, vec3(0.22, 0.707, 0.071));
}
// 1 where the two depth-normal samples agree, 0 across an edge.
highp float Same(highp vec4 a, highp vec4 b)
{
    highp float normals = step(0.1, dot(abs(a.xy - b.xy), vec2(1.0)) * _Sensitivity.y);
    highp float depth = step(0.09 * a.w, abs(a.w - b.w) * _Sensitivity.x);
    return 1.0 - max(normals, depth);
}
highp vec4 DepthNormal(highp vec2 uv)
{
    highp vec4 encoded = texture(_CameraDepthNormalsTexture, uv);
    return vec4(encoded.xy, 0.0, encoded.z + encoded.w / 255.0);
}
highp float Sobel(highp float reach)
{
    highp vec2 d = _MainTex_TexelSize.xy * _SampleDistance * reach;
    highp float tl = Depth(vUV + vec2(-d.x, d.y)), t = Depth(vUV + vec2(0.0, d.y)), tr = Depth(vUV + d);
    highp float l = Depth(vUV - vec2(d.x, 0.0)), r = Depth(vUV + vec2(d.x, 0.0));
    highp float bl = Depth(vUV - d), b = Depth(vUV - vec2(0.0, d.y)), br = Depth(vUV + vec2(d.x, -d.y));
    highp float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    highp float gy = (tl + 2.0 * t + tr) - (bl + 2.0 * b + br);
    highp float centre = max(Depth(vUV), 1e-5);
    return 1.0 - pow(clamp(sqrt(gx * gx + gy * gy) / centre * _Sensitivity.x, 0.0, 1.0), _Exponent);
}
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
    mediump vec4 background = mix(color, _BgColor, _BgFade);
    highp float keep = 1.0;
#if defined(EDGE_THIN) || defined(EDGE_THICK)
#if defined(EDGE_THIN)
    highp float reach = 1.0;
#else
    highp float reach = 2.0;
#endif
    highp vec2 d = _MainTex_TexelSize.xy * _SampleDistance * reach;
    highp vec4 centre = DepthNormal(vUV);
    keep = Same(centre, DepthNormal(vUV + d)) * Same(centre, DepthNormal(vUV - d)) *
           Same(centre, DepthNormal(vUV + vec2(d.x, -d.y))) * Same(centre, DepthNormal(vUV + vec2(-d.x, d.y)));
#elif defined(EDGE_SOBEL)
    keep = Sobel(1.0);
#elif defined(EDGE_SOBEL_THIN)
    keep = Sobel(0.5);
#elif defined(EDGE_LUMINANCE)
    highp vec2 d = _MainTex_TexelSize.xy * _SampleDistance;
    highp float centreLuma = Luma(vUV);
    highp float difference = abs(Luma(vUV + d) - centreLuma) + abs(Luma(vUV - d) - centreLuma) +
                             abs(Luma(vUV + vec2(d.x, -d.y)) - centreLuma);
    keep = difference > _Threshold ? 0.0 : 1.0;
#endif
    fragColor = background * keep;
}
#endif
