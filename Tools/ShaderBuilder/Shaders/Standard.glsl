// The programs of the "Standard" shader; the including pass defines which.
#if defined(ORRERY_PASS_FORWARDBASE) || defined(ORRERY_PASS_DEFERRED) || defined(ORRERY_PASS_PREPASSFINAL)
#define ORRERY_AMBIENT 1
#endif
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_WorldToObject;
uniform highp mat4 orrery_MatrixV;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
#if defined(ORRERY_PASS_FORWARDBASE) && defined(LIGHTMAP_ON)
uniform highp vec4 orrery_LightmapST;
in highp vec2 in_TEXCOORD1;
out highp vec2 vLightmapUV;
#endif
#if defined(ORRERY_PASS_FORWARDBASE) && defined(DYNAMICLIGHTMAP_ON)
uniform highp vec4 orrery_DynamicLightmapST;
out highp vec2 vDynamicLightmapUV;
#endif
#if defined(ORRERY_PASS_META)
uniform highp vec4 orrery_LightmapST;
uniform highp vec4 orrery_DynamicLightmapST;
uniform highp vec4 orrery_MetaVertexControl; // x: by the baked lightmap's layout, y: by the realtime one's
#endif
out highp vec3 vWorldPos;
out mediump vec3 vNormal;
out highp float vViewDepth;
#if (defined(SHADOWS_SCREEN) && !defined(ORRERY_PASS_SHADOWCASTER)) || defined(ORRERY_PASS_PREPASSFINAL)
out highp vec4 vScreenPos;
#endif
#if defined(SHADOWS_DEPTH) && defined(ORRERY_PASS_FORWARDADD)
uniform highp mat4 orrery_WorldToShadow[4];
out highp vec4 vShadowCoord;
#endif
#if defined(ORRERY_PASS_SHADOWCASTER)
uniform highp vec4 orrery_LightShadowBias;
uniform highp vec4 _WorldSpaceLightPos0;
#endif
#if defined(ORRERY_AMBIENT)
uniform mediump vec4 orrery_SHAr;
uniform mediump vec4 orrery_SHAg;
uniform mediump vec4 orrery_SHAb;
uniform mediump vec4 orrery_SHBr;
uniform mediump vec4 orrery_SHBg;
uniform mediump vec4 orrery_SHBb;
uniform mediump vec4 orrery_SHC;
out mediump vec3 vAmbient;

mediump vec3 ShadeSH9(mediump vec4 n)
{
    mediump vec3 linear = vec3(dot(orrery_SHAr, n), dot(orrery_SHAg, n), dot(orrery_SHAb, n));
    mediump vec4 b = n.xyzz * n.yzzx;
    mediump vec3 quadratic = vec3(dot(orrery_SHBr, b), dot(orrery_SHBg, b), dot(orrery_SHBb, b));
    return max(vec3(0.0), linear + quadratic + orrery_SHC.rgb * (n.x * n.x - n.y * n.y));
}
#endif
#if defined(ORRERY_PASS_FORWARDBASE)
uniform highp vec4 orrery_4LightPosX0;
uniform highp vec4 orrery_4LightPosY0;
uniform highp vec4 orrery_4LightPosZ0;
uniform mediump vec4 orrery_4LightAtten0;
uniform mediump vec4 orrery_LightColor[8];

mediump vec3 Shade4PointLights(highp vec3 pos, mediump vec3 n)
{
    highp vec4 toX = orrery_4LightPosX0 - pos.x;
    highp vec4 toY = orrery_4LightPosY0 - pos.y;
    highp vec4 toZ = orrery_4LightPosZ0 - pos.z;
    highp vec4 lengthSq = max(toX * toX + toY * toY + toZ * toZ, vec4(1e-6));
    mediump vec4 ndotl = max(vec4(0.0), (toX * n.x + toY * n.y + toZ * n.z) * inversesqrt(lengthSq));
    mediump vec4 diffuse = ndotl / (1.0 + lengthSq * orrery_4LightAtten0);
    return orrery_LightColor[0].rgb * diffuse.x + orrery_LightColor[1].rgb * diffuse.y +
           orrery_LightColor[2].rgb * diffuse.z + orrery_LightColor[3].rgb * diffuse.w;
}
#endif
#if defined(ORRERY_PASS_VERTEX)
uniform mediump vec4 orrery_LightColor[8];
uniform highp vec4 orrery_LightPosition[8];
uniform mediump vec4 orrery_LightAtten[8];
uniform mediump vec4 orrery_SpotDirection[8];
uniform mediump vec4 orrery_VertexLightParams;
uniform mediump vec4 orrery_Ambient;
out mediump vec3 vVertexLight;
#endif
void main()
{
    highp vec4 world = orrery_ObjectToWorld * in_POSITION0;
    vWorldPos = world.xyz;
    vNormal = normalize(in_NORMAL0 * mat3(orrery_WorldToObject));
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
#if defined(ORRERY_PASS_FORWARDBASE) && defined(LIGHTMAP_ON)
    vLightmapUV = in_TEXCOORD1 * orrery_LightmapST.xy + orrery_LightmapST.zw;
#endif
#if defined(ORRERY_PASS_FORWARDBASE) && defined(DYNAMICLIGHTMAP_ON)
    // The project's meshes carry one UV set: the realtime lightmap is laid out over it.
    vDynamicLightmapUV = in_TEXCOORD0 * orrery_DynamicLightmapST.xy + orrery_DynamicLightmapST.zw;
#endif
    highp vec4 view = orrery_MatrixV * world;
    vViewDepth = -view.z;
    gl_Position = orrery_MatrixVP * world;
#if defined(ORRERY_PASS_META)
    // The surface unwrapped into the lightmap: the caller's projection maps 0..1 to the target.
    highp vec4 st = orrery_MetaVertexControl.x > 0.0 ? orrery_LightmapST : orrery_DynamicLightmapST;
    gl_Position = orrery_MatrixVP * vec4(in_TEXCOORD0 * st.xy + st.zw, 0.0, 1.0);
#endif
#if (defined(SHADOWS_SCREEN) && !defined(ORRERY_PASS_SHADOWCASTER)) || defined(ORRERY_PASS_PREPASSFINAL)
    vScreenPos = gl_Position;
#endif
#if defined(SHADOWS_DEPTH) && defined(ORRERY_PASS_FORWARDADD)
    vShadowCoord = orrery_WorldToShadow[0] * world;
#endif
#if defined(ORRERY_PASS_SHADOWCASTER)
    // Casters move back along their normals; directional ones also by the depth bias, in clip units.
    world.xyz -= vNormal * orrery_LightShadowBias.z;
    vWorldPos = world.xyz;
    gl_Position = orrery_MatrixVP * world;
    if (_WorldSpaceLightPos0.w == 0.0)
        gl_Position.z += max(orrery_LightShadowBias.x, 0.0) * gl_Position.w;
#endif
#if defined(ORRERY_AMBIENT)
    vAmbient = ShadeSH9(vec4(vNormal, 1.0));
#endif
#if defined(ORRERY_PASS_FORWARDBASE)
#ifdef VERTEXLIGHT_ON
    vAmbient += Shade4PointLights(world.xyz, vNormal);
#endif
#endif
#if defined(ORRERY_PASS_VERTEX)
    mediump vec3 viewNormal = normalize(mat3(orrery_MatrixV) * vNormal);
    mediump vec3 light = orrery_Ambient.rgb;
    int count = int(orrery_VertexLightParams.x);
    for (int i = 0; i < 8; i++)
    {
        if (i >= count)
            break;
        highp vec3 toLight = orrery_LightPosition[i].xyz - view.xyz * orrery_LightPosition[i].w;
        highp float lengthSq = max(dot(toLight, toLight), 1e-6);
        toLight *= inversesqrt(lengthSq);
        mediump float atten = 1.0 / (1.0 + lengthSq * orrery_LightAtten[i].z);
        if (orrery_LightPosition[i].w != 0.0 && lengthSq > orrery_LightAtten[i].w)
            atten = 0.0;
        mediump float rho = max(0.0, dot(toLight, orrery_SpotDirection[i].xyz));
        atten *= clamp((rho - orrery_LightAtten[i].x) * orrery_LightAtten[i].y, 0.0, 1.0);
        light += orrery_LightColor[i].rgb * max(0.0, dot(viewNormal, toLight)) * atten;
    }
    vVertexLight = light;
#endif
}
#endif

#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp mat4 orrery_WorldToLight;
uniform lowp sampler2D _LightTexture0;
#if defined(SHADOWS_CUBE) && !defined(ORRERY_PASS_SHADOWCASTER)
uniform highp samplerCube _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH) && defined(SHADOWS_NATIVE) && defined(ORRERY_PASS_FORWARDADD)
uniform highp sampler2DShadow _ShadowMapTexture;
#elif (defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)) && !defined(ORRERY_PASS_SHADOWCASTER)
uniform highp sampler2D _ShadowMapTexture;
#endif
#if (defined(SHADOWS_SCREEN) && !defined(ORRERY_PASS_SHADOWCASTER)) || defined(ORRERY_PASS_PREPASSFINAL)
in highp vec4 vScreenPos;
#endif
#if defined(SHADOWS_DEPTH) && defined(ORRERY_PASS_FORWARDADD)
in highp vec4 vShadowCoord;
#endif
#if defined(ORRERY_PASS_PREPASSFINAL)
uniform mediump sampler2D _LightBuffer;
#endif
uniform mediump vec4 orrery_FogColor;
uniform highp vec4 orrery_FogParams;
in highp vec2 vUV;
in highp vec3 vWorldPos;
in mediump vec3 vNormal;
in highp float vViewDepth;
#if defined(ORRERY_AMBIENT)
in mediump vec3 vAmbient;
#endif
#if defined(ORRERY_PASS_FORWARDBASE) && defined(LIGHTMAP_ON)
uniform mediump sampler2D orrery_Lightmap;
uniform mediump vec4 orrery_Lightmap_HDR;
in highp vec2 vLightmapUV;
#if defined(DIRLIGHTMAP_COMBINED)
uniform mediump sampler2D orrery_LightmapInd;
#endif

// RGBM encodings (w 1) scale by alpha to the power y; double-LDR ones by x alone.
mediump vec3 DecodeLightmap(mediump vec4 data)
{
    if (orrery_Lightmap_HDR.w == 1.0)
        return orrery_Lightmap_HDR.x * pow(data.a, orrery_Lightmap_HDR.y) * data.rgb;
    return orrery_Lightmap_HDR.x * data.rgb;
}
#endif
#if defined(ORRERY_PASS_FORWARDBASE) && defined(DYNAMICLIGHTMAP_ON)
uniform highp sampler2D orrery_DynamicLightmap;
uniform mediump vec4 orrery_DynamicLightmap_HDR; // x: range (1 RGB9E5, 5 RGBM), y: exponent (1 linear, 1/2.2 gamma)
in highp vec2 vDynamicLightmapUV;

// RGB9E5 texels read alpha 1; RGBM ones carry their scale in alpha.
mediump vec3 DecodeRealtimeLightmap(highp vec4 data)
{
    return pow(orrery_DynamicLightmap_HDR.x * data.a * data.rgb, vec3(orrery_DynamicLightmap_HDR.y));
}
#endif
#if defined(ORRERY_PASS_META)
uniform highp vec4 orrery_MetaFragmentControl; // x: albedo, y: emission
// Vectors with the value in x, as "_Metallic".
uniform highp vec4 orrery_OneOverOutputBoost;
uniform highp vec4 orrery_MaxOutputValue;
#endif
#if defined(ORRERY_PASS_DEFERRED)
uniform mediump vec4 _Metallic;
#endif
#if defined(ORRERY_PASS_FORWARDBASE)
uniform mediump vec4 _Metallic; // the metallic weight in x
uniform highp vec4 _WorldSpaceCameraPos;
uniform mediump samplerCube orrery_SpecCube0;
uniform mediump samplerCube orrery_SpecCube1;
uniform mediump vec4 orrery_SpecCube0_HDR;
uniform highp vec4 orrery_SpecCube0_BoxMax;
uniform highp vec4 orrery_SpecCube0_BoxMin; // w: the weight of probe 0
uniform highp vec4 orrery_SpecCube0_ProbePosition; // w: box projection on
uniform mediump vec4 orrery_SpecCube1_HDR;
uniform highp vec4 orrery_SpecCube1_BoxMax;
uniform highp vec4 orrery_SpecCube1_BoxMin;
uniform highp vec4 orrery_SpecCube1_ProbePosition;

// Where the reflected ray leaves the probe's box, seen from the probe's position.
highp vec3 BoxProjectedDirection(highp vec3 dir, highp vec4 probePosition, highp vec4 boxMin, highp vec4 boxMax)
{
    if (probePosition.w <= 0.0)
        return dir;
    // Inside the box the exit along each axis is the larger of its two plane distances.
    highp vec3 inverse = 1.0 / (dir + vec3(equal(dir, vec3(0.0))) * 1e-6);
    highp vec3 far = max((boxMax.xyz - vWorldPos) * inverse, (boxMin.xyz - vWorldPos) * inverse);
    highp float t = min(min(far.x, far.y), far.z);
    return vWorldPos + dir * t - probePosition.xyz;
}

// RGBM probes (w 1) scale by alpha to the power y; the others by x alone.
mediump vec3 DecodeProbe(mediump vec4 data, mediump vec4 decode)
{
    mediump float alpha = decode.w * (data.a - 1.0) + 1.0;
    return decode.x * pow(alpha, decode.y) * data.rgb;
}

mediump vec3 ProbeReflection(mediump vec3 n)
{
    highp vec3 dir = reflect(normalize(vWorldPos - _WorldSpaceCameraPos.xyz), n);
    highp vec3 dir0 = BoxProjectedDirection(dir, orrery_SpecCube0_ProbePosition, orrery_SpecCube0_BoxMin,
                                            orrery_SpecCube0_BoxMax);
    mediump vec3 reflection = DecodeProbe(texture(orrery_SpecCube0, dir0), orrery_SpecCube0_HDR);
    mediump float blend = orrery_SpecCube0_BoxMin.w;
    if (blend < 0.99999)
    {
        highp vec3 dir1 = BoxProjectedDirection(dir, orrery_SpecCube1_ProbePosition, orrery_SpecCube1_BoxMin,
                                                orrery_SpecCube1_BoxMax);
        reflection = mix(DecodeProbe(texture(orrery_SpecCube1, dir1), orrery_SpecCube1_HDR), reflection, blend);
    }
    return reflection;
}
#endif
#if defined(ORRERY_PASS_VERTEX)
in mediump vec3 vVertexLight;
#endif
#if defined(ORRERY_PASS_DEFERRED)
// The G-buffer: albedo and occlusion; specular and smoothness; world normal; emission and
// ambient light, which the lights then add to (in the LDR buffer as exp2(-light)).
layout(location = 0) out mediump vec4 outGBuffer0;
layout(location = 1) out mediump vec4 outGBuffer1;
layout(location = 2) out mediump vec4 outGBuffer2;
layout(location = 3) out mediump vec4 outEmission;
#else
out mediump vec4 fragColor;
#endif

#if !defined(ORRERY_PASS_SHADOWCASTER) && (defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE))
uniform highp vec4 _LightShadowData;
#endif
#if defined(SHADOWS_CUBE)
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
#endif
#if defined(SHADOWS_CUBE) && defined(ORRERY_PASS_SHADOWCASTER)
// A distance of 0 to 1 in four 8-bit channels.
highp vec4 EncodeDistance(highp float d)
{
    highp vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * clamp(d, 0.0, 0.9999));
    return enc - enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
}
#endif

// How much of the light reaches the pixel: 1 - strength in full shadow.
highp float ShadowAttenuation()
{
#if defined(ORRERY_PASS_SHADOWCASTER)
    return 1.0;
#elif defined(SHADOWS_SCREEN)
    return texture(_ShadowMapTexture, vScreenPos.xy / vScreenPos.w * 0.5 + 0.5).r;
#elif defined(SHADOWS_DEPTH) && defined(ORRERY_PASS_FORWARDADD)
    highp float lit = CompareShadowDepth(_ShadowMapTexture, vShadowCoord.xyz / vShadowCoord.w);
    return mix(_LightShadowData.x, 1.0, lit);
#elif defined(SHADOWS_CUBE)
    highp float lit = CompareShadowDistance(_ShadowMapTexture, vWorldPos - _LightPositionRange.xyz,
                                            _LightPositionRange.w * _LightProjectionParams.w);
    return mix(_LightShadowData.x, 1.0, lit);
#else
    return 1.0;
#endif
}

mediump vec3 ApplyFog(mediump vec3 color, mediump vec3 fogColor)
{
#if defined(FOG_LINEAR)
    highp float factor = clamp(vViewDepth * orrery_FogParams.z + orrery_FogParams.w, 0.0, 1.0);
#elif defined(FOG_EXP)
    highp float factor = clamp(exp2(-vViewDepth * orrery_FogParams.y), 0.0, 1.0);
#elif defined(FOG_EXP2)
    highp float scaled = vViewDepth * orrery_FogParams.x;
    highp float factor = clamp(exp2(-scaled * scaled), 0.0, 1.0);
#else
    highp float factor = 1.0;
#endif
    return mix(fogColor, color, factor);
}

void main()
{
    mediump vec4 albedo = texture(_MainTex, vUV) * _Color;
    mediump vec3 n = normalize(vNormal);
#if defined(ORRERY_PASS_FORWARDBASE)
    mediump float diffuse = max(0.0, dot(n, normalize(_WorldSpaceLightPos0.xyz)));
    mediump vec3 indirect = vAmbient;
#if defined(LIGHTMAP_ON)
    indirect += DecodeLightmap(texture(orrery_Lightmap, vLightmapUV));
#if defined(DIRLIGHTMAP_COMBINED)
    mediump vec4 direction = texture(orrery_LightmapInd, vLightmapUV);
    indirect *= (dot(n, direction.xyz - 0.5) + 0.5) / max(1e-4, direction.w);
#endif
#endif
#if defined(DYNAMICLIGHTMAP_ON)
    indirect += DecodeRealtimeLightmap(texture(orrery_DynamicLightmap, vDynamicLightmapUV));
#endif
    mediump vec3 color = albedo.rgb * (_LightColor0.rgb * (diffuse * ShadowAttenuation()) + indirect);
    if (_Metallic.x > 0.0)
        color = mix(color, albedo.rgb * ProbeReflection(n), _Metallic.x);
    fragColor = vec4(ApplyFog(color, orrery_FogColor.rgb), albedo.a);
#elif defined(ORRERY_PASS_FORWARDADD)
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vWorldPos * _WorldSpaceLightPos0.w;
    mediump float atten = 1.0;
#if defined(POINT)
    highp vec3 lightCoord = (orrery_WorldToLight * vec4(vWorldPos, 1.0)).xyz;
    atten = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord))).a;
#elif defined(SPOT)
    highp vec4 lightCoord = orrery_WorldToLight * vec4(vWorldPos, 1.0);
    highp float distSq = dot(lightCoord.xyz, lightCoord.xyz);
    atten = lightCoord.z > 0.0 ? texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a : 0.0;
    atten *= max(0.0, 1.0 - distSq);
#endif
    mediump float diffuse = max(0.0, dot(n, normalize(toLight)));
    mediump vec3 color = albedo.rgb * _LightColor0.rgb * (diffuse * atten * ShadowAttenuation());
    fragColor = vec4(ApplyFog(color, vec3(0.0)), 0.0);
#elif defined(ORRERY_PASS_SHADOWCASTER)
#if defined(SHADOWS_CUBE)
    fragColor = EncodeDistance(length(vWorldPos - _LightPositionRange.xyz) * _LightPositionRange.w);
#else
    fragColor = vec4(0.0);
#endif
#elif defined(ORRERY_PASS_DEFERRED)
    // Metallic surfaces as in the base pass: the lit albedo weighs 1 - metallic and the
    // reflections pass adds the probes times the specular colour (albedo times metallic),
    // sampled at the sharpest level (smoothness 1; 0 leaves nothing to reflect).
    mediump float metallic = clamp(_Metallic.x, 0.0, 1.0);
    mediump vec3 diffuseAlbedo = albedo.rgb * (1.0 - metallic);
    mediump vec3 base = diffuseAlbedo * vAmbient + _EmissionColor.rgb;
    outGBuffer0 = vec4(diffuseAlbedo, 1.0);
    outGBuffer1 = metallic > 0.0 ? vec4(albedo.rgb * metallic, 1.0) : vec4(0.0);
    outGBuffer2 = vec4(n * 0.5 + 0.5, 1.0);
#if defined(ORRERY_HDR_ON)
    outEmission = vec4(base, 1.0);
#else
    outEmission = vec4(exp2(-base), 1.0);
#endif
#elif defined(ORRERY_PASS_PREPASSBASE)
    // Normals, and a specular power of 0: the shader has no specular term.
    fragColor = vec4(n * 0.5 + 0.5, 0.0);
#elif defined(ORRERY_PASS_PREPASSFINAL)
    mediump vec3 light = texture(_LightBuffer, vScreenPos.xy / vScreenPos.w * 0.5 + 0.5).rgb;
#if !defined(ORRERY_HDR_ON)
    light = -log2(max(light, vec3(1e-4)));
#endif
    mediump vec3 color = albedo.rgb * (light + vAmbient) + _EmissionColor.rgb;
    fragColor = vec4(ApplyFog(color, orrery_FogColor.rgb), albedo.a);
#elif defined(ORRERY_PASS_VERTEX)
    fragColor = vec4(ApplyFog(albedo.rgb * vVertexLight, orrery_FogColor.rgb), albedo.a);
#elif defined(ORRERY_PASS_META)
    // Alpha 1 marks a covered texel for the dilation that follows.
    highp vec4 result = vec4(0.0);
    if (orrery_MetaFragmentControl.x > 0.0)
        result = vec4(min(pow(max(albedo.rgb, vec3(0.0)), vec3(orrery_OneOverOutputBoost.x)),
                          vec3(orrery_MaxOutputValue.x)), 1.0);
    if (orrery_MetaFragmentControl.y > 0.0)
        result = vec4(_EmissionColor.rgb, 1.0);
    fragColor = result;
#else
    fragColor = vec4(ApplyFog(_EmissionColor.rgb, vec3(0.0)), 0.0);
#endif
}
#endif
