// Shadow map comparisons shared by the receivers: 1 where the light reaches the
// point, 0 where a caster is nearer the light. Maps in the shadow-map format
// compare in the sampler; raw depth maps and point lights' distance cube maps
// compare here.
#ifdef FRAGMENT
highp float CompareShadowDepth(highp sampler2DShadow map, highp vec3 coord)
{
    return texture(map, coord);
}

highp float CompareShadowDepth(highp sampler2D map, highp vec3 coord)
{
    return texture(map, coord.xy).r < coord.z ? 0.0 : 1.0;
}

// The cube stores the distance from the light over its range in four 8-bit channels.
highp float CompareShadowDistance(highp samplerCube map, highp vec3 toPixel, highp float scale)
{
    highp vec4 stored = texture(map, toPixel);
    highp float d = dot(stored, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    return d < length(toPixel) * scale ? 0.0 : 1.0;
}
#endif
