// The screen-space antialiasing methods (Antialiasing*.shader). Every pass
// blends each texel toward its neighbours across the strongest luminance edge
// through it, as far as the local contrast says; the passes differ in their
// thresholds, strength and reach:
//   AA_PLAIN     fixed settings (AA_WIDE: neighbours two texels away)
//   AA_THREE     threshold max(_EdgeThresholdMin, brightest x _EdgeThreshold), strength _EdgeSharpness
//   AA_TWO       reach _EdgeOffset x 5 texels, strength _EdgeGain / 4 (AA_WIDE doubles the reach)
//   AA_LUMA      no smoothing: the luminance into alpha, for the passes after it
//   AA_FROM_ALPHA the plain smoothing with the luminance read from alpha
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
uniform highp vec4 _MainTex_TexelSize;
#ifdef AA_THREE
uniform highp float _EdgeThresholdMin;
uniform highp float _EdgeThreshold;
uniform highp float _EdgeSharpness;
#endif
#ifdef AA_TWO
uniform highp float _EdgeOffset;
uniform highp float _EdgeGain;
#endif
in highp vec2 vUV;
out mediump vec4 fragColor;

mediump float Luma(mediump vec4 color)
{
#ifdef AA_FROM_ALPHA
    return color.a;
#else
    return dot(color.rgb, vec3(0.299, 0.587, 0.114));
#endif
}

mediump vec4 Smooth(highp float reach, mediump float relativeThreshold, mediump float minimumThreshold,
                    mediump float strength)
{
    highp vec2 texel = _MainTex_TexelSize.xy * reach;
    mediump vec4 c = texture(_MainTex, vUV);
    mediump vec4 n = texture(_MainTex, vUV + vec2(0.0, texel.y));
    mediump vec4 s = texture(_MainTex, vUV - vec2(0.0, texel.y));
    mediump vec4 e = texture(_MainTex, vUV + vec2(texel.x, 0.0));
    mediump vec4 w = texture(_MainTex, vUV - vec2(texel.x, 0.0));
    mediump float lc = Luma(c), ln = Luma(n), ls = Luma(s), le = Luma(e), lw = Luma(w);
    mediump float brightest = max(lc, max(max(ln, ls), max(le, lw)));
    mediump float darkest = min(lc, min(min(ln, ls), min(le, lw)));
    mediump float contrast = brightest - darkest;
    if (contrast < max(minimumThreshold, brightest * relativeThreshold))
        return c;
    // Across a horizontal edge the vertical neighbours differ: blend with them.
    bool horizontalEdge = abs(ln + ls - 2.0 * lc) >= abs(le + lw - 2.0 * lc);
    mediump vec4 across = horizontalEdge ? (n + s) * 0.5 : (e + w) * 0.5;
    mediump float amount = clamp(contrast * strength, 0.0, 1.0) * 0.5;
    return mix(c, across, amount);
}

void main()
{
#if defined(AA_LUMA)
    mediump vec4 color = texture(_MainTex, vUV);
    fragColor = vec4(color.rgb, dot(color.rgb, vec3(0.299, 0.587, 0.114)));
#elif defined(AA_THREE)
    fragColor = Smooth(1.0, _EdgeThreshold, _EdgeThresholdMin, _EdgeSharpness);
#elif defined(AA_TWO)
#ifdef AA_WIDE
    fragColor = Smooth(_EdgeOffset * 10.0, 0.0, 0.02, _EdgeGain * 0.25);
#else
    fragColor = Smooth(_EdgeOffset * 5.0, 0.0, 0.02, _EdgeGain * 0.25);
#endif
#else
#ifdef AA_WIDE
    fragColor = Smooth(2.0, 0.125, 0.04, 2.0);
#else
    fragColor = Smooth(1.0, 0.125, 0.04, 2.0);
#endif
#endif
}
#endif
