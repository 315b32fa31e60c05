// OpenGL 3.3 core declarations for the renderer's sources. Entry points are linked directly from
// the system's dispatching libOpenGL, which serves both window (GLX) and headless (EGL) contexts,
// so no loader is needed. Include this instead of any other GL header.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
