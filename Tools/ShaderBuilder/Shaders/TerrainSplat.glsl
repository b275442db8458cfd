// The programs of the terrain splat shaders: up to four layers per pass blended
// by the pass's "_Control" map, lit by the main directional light and the
// ambient probe. The including pass defines TERRAIN_SPLAT for the layer passes
// (the first and the additive ones), nothing for a far base map
// (TERRAIN_DIFFUSE_TINT tints it by "_Color"), TERRAIN_SPECULAR for the legacy
// specular kind and TERRAIN_STANDARD for the metallic kind.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform mediump vec4 orrery_SHAr;
uniform mediump vec4 orrery_SHAg;
uniform mediump vec4 orrery_SHAb;
uniform mediump vec4 orrery_SHBr;
uniform mediump vec4 orrery_SHBg;
uniform mediump vec4 orrery_SHBb;
uniform mediump vec4 orrery_SHC;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
out highp vec3 vWorldPos;
out mediump vec3 vNormal;
out mediump vec3 vAmbient;

mediump vec3 ShadeSH9(mediump vec4 n)
{
    mediump vec3 linear = vec3(dot(orrery_SHAr, n), dot(orrery_SHAg, n), dot(orrery_SHAb, n));
    mediump vec4 b = n.xyzz * n.yzzx;
    mediump vec3 quadratic = vec3(dot(orrery_SHBr, b), dot(orrery_SHBg, b), dot(orrery_SHBb, b));
    return max(vec3(0.0), linear + quadratic + orrery_SHC.rgb * (n.x * n.x - n.y * n.y));
}

void main()
{
    highp vec4 world = orrery_ObjectToWorld * in_POSITION0;
    vWorldPos = world.xyz;
    // Patches are only translated: the object normal is the world normal.
    vNormal = normalize(in_NORMAL0);
    vUV = in_TEXCOORD0;
    vAmbient = ShadeSH9(vec4(vNormal, 1.0));
    gl_Position = orrery_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
#if defined(TERRAIN_SPECULAR)
uniform highp vec4 _WorldSpaceCameraPos;
uniform mediump vec4 _SpecColor;
uniform mediump float _Shininess;
#endif
#if defined(TERRAIN_SPLAT)
uniform lowp sampler2D _Control;
uniform lowp sampler2D _Splat0;
uniform lowp sampler2D _Splat1;
uniform lowp sampler2D _Splat2;
uniform lowp sampler2D _Splat3;
uniform highp vec4 _Splat0_ST;
uniform highp vec4 _Splat1_ST;
uniform highp vec4 _Splat2_ST;
uniform highp vec4 _Splat3_ST;
#if defined(TERRAIN_STANDARD)
uniform mediump float _Metallic0;
uniform mediump float _Metallic1;
uniform mediump float _Metallic2;
uniform mediump float _Metallic3;
#endif
#else
uniform lowp sampler2D _MainTex;
#if defined(TERRAIN_DIFFUSE_TINT)
uniform mediump vec4 _Color;
#endif
#if defined(TERRAIN_STANDARD)
uniform lowp sampler2D _MetallicTex;
#endif
#endif
in highp vec2 vUV;
in highp vec3 vWorldPos;
in mediump vec3 vNormal;
in mediump vec3 vAmbient;
out mediump vec4 fragColor;

void main()
{
#if defined(TERRAIN_SPLAT)
    mediump vec4 weights = texture(_Control, vUV);
    mediump vec4 albedo = weights.r * texture(_Splat0, vUV * _Splat0_ST.xy + _Splat0_ST.zw);
    albedo += weights.g * texture(_Splat1, vUV * _Splat1_ST.xy + _Splat1_ST.zw);
    albedo += weights.b * texture(_Splat2, vUV * _Splat2_ST.xy + _Splat2_ST.zw);
    albedo += weights.a * texture(_Splat3, vUV * _Splat3_ST.xy + _Splat3_ST.zw);
    mediump float coverage = dot(weights, vec4(1.0));
#if defined(TERRAIN_STANDARD)
    mediump float metallic = dot(weights, vec4(_Metallic0, _Metallic1, _Metallic2, _Metallic3));
#endif
#else
    mediump vec4 albedo = texture(_MainTex, vUV);
#if defined(TERRAIN_DIFFUSE_TINT)
    albedo *= _Color;
#endif
    mediump float coverage = 1.0;
#if defined(TERRAIN_STANDARD)
    mediump float metallic = texture(_MetallicTex, vUV).r;
#endif
#endif
    mediump vec3 n = normalize(vNormal);
    mediump vec3 l = _WorldSpaceLightPos0.w == 0.0 ? normalize(_WorldSpaceLightPos0.xyz)
                                                   : normalize(_WorldSpaceLightPos0.xyz - vWorldPos);
    mediump vec3 diffuse = albedo.rgb;
#if defined(TERRAIN_STANDARD)
    // Metals keep a quarter of their albedo as diffuse; their reflection is the ambient's.
    diffuse *= 1.0 - 0.75 * metallic;
#endif
    mediump vec3 lit = diffuse * (_LightColor0.rgb * max(dot(n, l), 0.0));
    lit += diffuse * vAmbient;
#if defined(TERRAIN_SPECULAR)
    mediump vec3 v = normalize(_WorldSpaceCameraPos.xyz - vWorldPos);
    mediump vec3 h = normalize(l + v);
    mediump float gloss = albedo.a * coverage;
    lit += _LightColor0.rgb * _SpecColor.rgb * pow(max(dot(n, h), 0.0), _Shininess * 128.0) * gloss;
#endif
    fragColor = vec4(lit, coverage);
}
#endif
