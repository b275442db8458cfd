// The blooms' screen-blend material: 0 and 1 composite the bloom onto the frame
// in _ColorBuffer (screen blend, add), 2 downsamples, 3 masks with the mask in
// _ColorBuffer, 6 copies, 7 multiplies the mask into the target, 9 adds with
// _Intensity, 10 accumulates by screen blending; 4, 5 and 8 are plain copies.
Shader "Hidden/BloomScreenBlend"
Property _MainTex Texture "Source" white 2D
Property _ColorBuffer Texture "Frame or mask" black 2D
Property _Intensity Float "Strength" 1
SubShader
  Pass
    Name SCREEN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_SCREEN 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name ADD
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_ADD_COMPOSITE 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name DOWNSAMPLE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_DOWNSAMPLE 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name MASK
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_MASK 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name SPARE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_COPY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name SPARE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_COPY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name COPY
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_COPY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name MASK_IN_PLACE
    Cull Off
    ZTest Always
    ZWrite Off
    Blend DstColor Zero
    GLSL
#version 300 es
#define BLOOM_MASK_ONLY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name SPARE
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#define BLOOM_COPY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name ADD_ONTO
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#define BLOOM_INTENSITY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
  Pass
    Name ACCUMULATE
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One OneMinusSrcColor
    GLSL
#version 300 es
#define BLOOM_COPY 1
    ENDGLSL
    GLSLFile Bloom.glsl
  EndPass
EndSubShader
