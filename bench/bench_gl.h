// OpenGL on Mesa's llvmpipe for the benchmarks that measure our rasteriser against it: the
// entry points they use (fetched through SDL, so no OpenGL library is needed at link time) and
// a hidden offscreen SDL window with an OpenGL 2.1 context whose rasteriser runs on a given
// number of threads (LP_NUM_THREADS, read when the video subsystem makes its screen).
#pragma once

#include <SDL2/SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <string>
#include <type_traits>

namespace bench_gl {

// Calls go through this table as gl.Clear(...) and the like; the pointers mean nothing until Load
// has filled them with a context current.
struct Gl {
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*ClearDepth)(GLdouble);
    void (*Clear)(GLbitfield);
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*BlendFunc)(GLenum, GLenum);
    void (*DepthFunc)(GLenum);
    void (*DepthMask)(GLboolean);
    void (*AlphaFunc)(GLenum, GLclampf);
    void (*PolygonMode)(GLenum, GLenum);
    void (*ColorMask)(GLboolean, GLboolean, GLboolean, GLboolean);
    void (*GenTextures)(GLsizei, GLuint*);
    void (*DeleteTextures)(GLsizei, const GLuint*);
    void (*BindTexture)(GLenum, GLuint);
    void (*PixelStorei)(GLenum, GLint);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*TexEnvi)(GLenum, GLenum, GLint);
    void (*TexEnvf)(GLenum, GLenum, GLfloat);
    void (*TexEnvfv)(GLenum, GLenum, const GLfloat*);
    void (*EnableClientState)(GLenum);
    void (*DisableClientState)(GLenum);
    void (*VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void (*ColorPointer)(GLint, GLenum, GLsizei, const void*);
    void (*SecondaryColorPointer)(GLint, GLenum, GLsizei, const void*);
    void (*TexCoordPointer)(GLint, GLenum, GLsizei, const void*);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*Finish)();
    void (*GenQueries)(GLsizei, GLuint*);
    void (*BeginQuery)(GLenum, GLuint);
    void (*EndQuery)(GLenum);
    void (*GetQueryObjectuiv)(GLuint, GLenum, GLuint*);
    const GLubyte* (*GetString)(GLenum);
    GLenum (*GetError)();

    // Looks up each entry point by name and keeps going past a missing one, so false means at
    // least one pointer is null, not that loading stopped there.
    bool Load() {
        bool ok = true;
        // `fn` is bound by reference, so the lookup writes straight into the member. decltype(fn)
        // is therefore a reference type, and the reference has to be stripped to cast to the
        // member's own pointer type: for ClearDepth that is void (*)(GLdouble).
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                SDL_GL_GetProcAddress(name));
            // One null address turns `ok` false for good; later successes cannot set it back.
            ok &= fn != nullptr;
        };
        get(Viewport, "glViewport");
        get(ClearColor, "glClearColor");
        get(ClearDepth, "glClearDepth");
        get(Clear, "glClear");
        get(Enable, "glEnable");
        get(Disable, "glDisable");
        get(BlendFunc, "glBlendFunc");
        get(DepthFunc, "glDepthFunc");
        get(DepthMask, "glDepthMask");
        get(AlphaFunc, "glAlphaFunc");
        get(PolygonMode, "glPolygonMode");
        get(ColorMask, "glColorMask");
        get(GenTextures, "glGenTextures");
        get(DeleteTextures, "glDeleteTextures");
        get(BindTexture, "glBindTexture");
        get(PixelStorei, "glPixelStorei");
        get(TexImage2D, "glTexImage2D");
        get(TexParameteri, "glTexParameteri");
        get(TexEnvi, "glTexEnvi");
        get(TexEnvf, "glTexEnvf");
        get(TexEnvfv, "glTexEnvfv");
        get(EnableClientState, "glEnableClientState");
        get(DisableClientState, "glDisableClientState");
        get(VertexPointer, "glVertexPointer");
        get(ColorPointer, "glColorPointer");
        get(SecondaryColorPointer, "glSecondaryColorPointer");
        get(TexCoordPointer, "glTexCoordPointer");
        get(DrawArrays, "glDrawArrays");
        get(Finish, "glFinish");
        get(GenQueries, "glGenQueries");
        get(BeginQuery, "glBeginQuery");
        get(EndQuery, "glEndQuery");
        get(GetQueryObjectuiv, "glGetQueryObjectuiv");
        get(GetString, "glGetString");
        get(GetError, "glGetError");
        return ok;
    }
};

// The context of a hidden width x height window (8-bit red, green and blue, 24-bit depth),
// current on the calling thread while the object lives; the video subsystem is started for it
// and stopped after it.
class Context {
  public:
    // Failure does not throw: the constructor records `error` and leaves the members as far as
    // they got, which the destructor relies on. Check Ok() before drawing.
    Context(int width, int height, int threads) {
        // Overwrite 0 keeps a driver already chosen in the environment, while the thread count
        // below replaces any inherited value. Both must be set before the video subsystem starts.
        // SDL counts subsystem starts, so if video is already running, a new thread count may go
        // unread.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return;
        }
        // Set only after a successful start, so that the destructor's quit pairs with it.
        video = true;
        // SDL applies these attributes when the window and context are created, so they must come
        // first. Version 2.1 still has the client arrays and texture environment calls that the
        // table loads, along with query objects.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        window =
            SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        // Load runs only once creating the context has made it current. If it fails, the context
        // still exists and is deleted later. The fixed prefix keeps `error` non-empty even when
        // SDL has no message to add.
        if (!context || !gl.Load())
            error = std::string("no OpenGL context: ") + SDL_GetError();
    }
    // Undoes the constructor in reverse order, skipping whatever was never created.
    ~Context() {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        if (video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A copy would delete the same context and window twice.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }
    // Empty after a failure, when gl.GetString may be null. The result is a copy of the driver's
    // string, so it can outlive the context.
    std::string Renderer() const {
        return Ok() ? reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)) : "";
    }

    // Value-initialised, so the pointers are null if the constructor returns before Load.
    Gl gl{};

  private:
    bool video = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Empty means success; Ok() tests nothing else.
    std::string error;
};

} // namespace bench_gl
