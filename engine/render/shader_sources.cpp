#include "engine/render/shader_sources.h"

#include <string>

namespace engine::shaders {

// Instanced: each instance brings its model matrix, normal matrix and object id. Lighting is
// per vertex (one directional light and ambient, exact on flat faces) and two-sided: the normal is
// turned towards the viewer, so either triangle winding is lit from the front.
const char* const kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
layout(location = 11) in uint iObjectId;
uniform mat4 uViewProj;
uniform vec4 uColor;
uniform vec4 uUVTransform;
uniform bool uLit;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
out vec4 vColor;
out vec2 vUV;
flat out uint vObjectId;
void main() {
  vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
  vec4 c = uColor * aColor;
  if (uLit) {
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    n = length(n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    if (dot(n, uCameraPosition - world.xyz) < 0.0) n = -n;
    c.rgb *= uAmbient + uLightColor * max(dot(n, -uLightDirection), 0.0);
  }
  vColor = c;
  vUV = aUV * uUVTransform.xy + uUVTransform.zw;
  vObjectId = iObjectId;
  gl_Position = uViewProj * world;
}
)";

// Compiled in variants rather than branching per fragment: TEXTURED multiplies by the texture,
// OBJECT_IDS writes the object id to output 1 (only targets with an id attachment need it),
// CAMERA_LOOK gives the picture a phone camera's exposure and sensor noise (uLook: exposure,
// noise amplitude, seed; the noise is an integer hash of the pixel and the seed, so the same
// frame of the same run is the same picture).
const char* const kMeshFragment = R"(
in vec4 vColor;
in vec2 vUV;
flat in uint vObjectId;
layout(location = 0) out vec4 outColor;
#ifdef OBJECT_IDS
layout(location = 1) out uint outId;
#endif
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
#ifdef CAMERA_LOOK
uniform vec3 uLook;
#endif
void main() {
#ifdef TEXTURED
  outColor = vColor * texture(uTexture, vUV);
#else
  outColor = vColor;
#endif
#ifdef CAMERA_LOOK
  uvec2 p = uvec2(gl_FragCoord.xy);
  uint n = p.x * 1973u + p.y * 9277u + uint(uLook.z) * 26699u;
  n = (n << 13u) ^ n;
  n = n * (n * n * 15731u + 789221u) + 1376312589u;
  float grain = float((n >> 8u) & 255u) * (1.0 / 255.0) - 0.5;
  outColor.rgb = outColor.rgb * uLook.x + grain * uLook.y;
#endif
#ifdef OBJECT_IDS
  outId = vObjectId;
#endif
}
)";

std::string MeshFragment(bool textured, bool objectIds, bool cameraLook) {
  std::string source = "#version 330 core\n";
  if (textured) source += "#define TEXTURED\n";
  if (objectIds) source += "#define OBJECT_IDS\n";
  if (cameraLook) source += "#define CAMERA_LOOK\n";
  return source + kMeshFragment;
}

// vTextureUV is an affine map of the screen uv, so it is computed per vertex and interpolated
// exactly: the fragment shaders that use it only sample.
const char* const kFullscreenVertex = R"(#version 330 core
uniform float uNdcDepth;
uniform mat4 uScreenToTexture;
out vec2 vScreenUV;
out vec2 vTextureUV;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vScreenUV = p * 0.5 + 0.5;
  vTextureUV = (uScreenToTexture * vec4(vScreenUV, 0.0, 1.0)).xy;
  gl_Position = vec4(p, uNdcDepth, 1.0);
}
)";

const char* const kGradientFragment = R"(#version 330 core
in vec2 vScreenUV;
uniform vec4 uBottom;
uniform vec4 uTop;
layout(location = 0) out vec4 outColor;
void main() { outColor = mix(uBottom, uTop, clamp(vScreenUV.y, 0.0, 1.0)); }
)";

const char* const kBackgroundFragment = R"(#version 330 core
in vec2 vTextureUV;
uniform sampler2D uTexture;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(texture(uTexture, vTextureUV).rgb, 1.0); }
)";

// Depth in metres along the camera's forward axis becomes window depth for a projection whose
// clip w is view z: ndc z = P22 + P23 / z. No depth (0, negative, NaN) or a point outside the
// texture leaves the far plane.
const char* const kDepthFromMetresFragment = R"(#version 330 core
in vec2 vTextureUV;
uniform sampler2D uDepth;
uniform vec2 uProjectionZ;
void main() {
  vec2 uv = vTextureUV;
  float metres = texture(uDepth, uv).r;
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  if (!inside || !(metres > 0.0)) {
    gl_FragDepth = 1.0;
    return;
  }
  float ndc = uProjectionZ.x + uProjectionZ.y / metres;
  gl_FragDepth = clamp(ndc * 0.5 + 0.5, 0.0, 1.0);
}
)";

const char* const kImGuiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

const char* const kImGuiFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor * texture(uTexture, vUV); }
)";

const char* const kColorVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kColorFragment = R"(#version 330 core
in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor; }
)";

}  // namespace engine::shaders
