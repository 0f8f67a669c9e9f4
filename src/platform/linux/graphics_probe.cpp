/*
 * Finds the OpenGL ES renderer's name by making a short-lived context through an EGL library
 * opened at run time. The functions are looked up first; then a display is initialized, a config
 * chosen, and a context made current just long enough to ask for the name. Each of these steps
 * runs only if the one before it succeeded, and what was set up is undone in reverse order. A
 * failure comes back as the error text of the Renderer.
 */
#include <dlfcn.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>

#include "platform/linux/graphics_path.hpp"

// The probe loads libEGL when it runs, so a machine without it still starts
// (in software) and the program's start does not pay for linking it.
namespace zyphor::platform::linux_desktop {
namespace {

using GetString = const unsigned char* (*)(unsigned int);
constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER

// The library's own exports are tried first, and get_proc is asked only for what dlsym does not
// find, as can happen with extension functions. The library must be open before get is called.
struct Egl {
  void* library = nullptr;
  PFNEGLGETPROCADDRESSPROC get_proc = nullptr;

  template <class F>
  F get(const char* name) const {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr && get_proc != nullptr) {
      symbol = reinterpret_cast<void*>(get_proc(name));
    }
    return reinterpret_cast<F>(symbol);
  }
};

// Matches whole words in a list separated by spaces. A plain strstr would also accept a longer
// name that merely contains this one, so such a hit is passed over and the search goes on behind
// it.
bool has_extension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr;
       at = std::strstr(at + length, name)) {
    // The first test short-circuits, so at[-1] is not read in front of the string.
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

Renderer probe_renderer() {
  Egl egl;
  egl.library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (egl.library == nullptr) return std::unexpected(std::string("libEGL.so.1 is not installed"));
  // Set before the lookups below, because get falls back on it.
  egl.get_proc =
      reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl.library, "eglGetProcAddress"));
  const auto query_string = egl.get<PFNEGLQUERYSTRINGPROC>("eglQueryString");
  const auto get_display = egl.get<PFNEGLGETDISPLAYPROC>("eglGetDisplay");
  const auto platform_display =
      egl.get<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  const auto initialize = egl.get<PFNEGLINITIALIZEPROC>("eglInitialize");
  const auto terminate = egl.get<PFNEGLTERMINATEPROC>("eglTerminate");
  const auto bind_api = egl.get<PFNEGLBINDAPIPROC>("eglBindAPI");
  const auto choose_config = egl.get<PFNEGLCHOOSECONFIGPROC>("eglChooseConfig");
  const auto create_context = egl.get<PFNEGLCREATECONTEXTPROC>("eglCreateContext");
  const auto destroy_context = egl.get<PFNEGLDESTROYCONTEXTPROC>("eglDestroyContext");
  const auto make_current = egl.get<PFNEGLMAKECURRENTPROC>("eglMakeCurrent");
  const auto release_thread = egl.get<PFNEGLRELEASETHREADPROC>("eglReleaseThread");
  // platform_display is not part of this test: it belongs to an extension, and without it the
  // default display is tried.
  if (query_string == nullptr || get_display == nullptr || initialize == nullptr ||
      terminate == nullptr || bind_api == nullptr || choose_config == nullptr ||
      create_context == nullptr || destroy_context == nullptr || make_current == nullptr ||
      release_thread == nullptr || egl.get_proc == nullptr) {
    return std::unexpected(std::string("libEGL.so.1 lacks the EGL 1.4 functions"));
  }

  // Mesa's surfaceless platform needs neither a window nor a connection to
  // the display server; elsewhere the default display is the one GTK uses.
  EGLDisplay display = EGL_NO_DISPLAY;
  // Asking with EGL_NO_DISPLAY gives the client extensions, those known before a display exists.
  // An EGL that cannot answer returns null, which has_extension takes as an empty list.
  if (platform_display != nullptr && has_extension(query_string(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                                                   "EGL_MESA_platform_surfaceless")) {
    display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  EGLint major = 0;
  EGLint minor = 0;
  // The default display is also tried when a surfaceless one was found but did not initialize.
  if (display == EGL_NO_DISPLAY || initialize(display, &major, &minor) == EGL_FALSE) {
    display = get_display(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || initialize(display, &major, &minor) == EGL_FALSE) {
      return std::unexpected(std::string("EGL has no display"));
    }
  }

  // Starts out as the error, so a failed config, context or make_current needs no branch of its
  // own.
  Renderer renderer = std::unexpected(std::string("no OpenGL ES 2 context"));
  // Left out, EGL_SURFACE_TYPE defaults to window support; 0 also admits configs that cannot draw
  // to a window, which this context does not need.
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0,
                                      EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglChooseConfig succeeds even when nothing matches, hence the separate test of configs.
  if (bind_api(EGL_OPENGL_ES_API) == EGL_TRUE &&
      choose_config(display, config_attributes, &config, 1, &configs) == EGL_TRUE && configs > 0) {
    EGLContext context = create_context(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context != EGL_NO_CONTEXT) {
      if (make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        const auto get_string = reinterpret_cast<GetString>(egl.get_proc("glGetString"));
        const unsigned char* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
        if (name != nullptr) {
          // The string belongs to OpenGL, so it is copied while the context is still current.
          renderer = std::string(reinterpret_cast<const char*>(name));
        } else {
          renderer = std::unexpected(std::string("OpenGL ES gave no renderer name"));
        }
        // EGL puts off destroying a context that is still current, so it is released first.
        make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      destroy_context(display, context);
    }
  }
  terminate(display);
  // Drops what EGL keeps for this thread, such as the API bound above.
  release_thread();
  // libEGL stays loaded: drivers register handlers that do not survive
  // being unloaded.
  return renderer;
}

}  // namespace zyphor::platform::linux_desktop
