/*
 * Opens the SDL2 library with dlopen and fills one table of function pointers, through which the
 * window host makes its SDL calls. load_sdl has to succeed before sdl() is used, since until then
 * entries may be null. The SDL header supplies only the types of the pointers, so calls through
 * the table need no linking against the library.
 */
#include "host/window/sdl_api.h"

#include <dlfcn.h>

namespace host {
namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

// Shared by the whole process and filled without a lock, so the first load must not run in two
// threads at once.
SdlApi api;
bool loaded = false;

// F is deduced from the slot, so the cast gives the type declared in SdlApi. Only the first
// missing name is kept, for the error message.
template <class F>
bool bind(void* library, F& slot, const char* name, std::string& missing) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (!slot && missing.empty()) missing = name;
    return slot != nullptr;
}

bool bind_all(void* library, std::string& missing) {
    bool ok = true;
    // &= does not short-circuit, so each lookup runs even after a failure. Slot and name must
    // agree: dlsym returns an untyped pointer, and the compiler cannot notice a mismatch.
    ok &= bind(library, api.CreateRenderer, "SDL_CreateRenderer", missing);
    ok &= bind(library, api.CreateTexture, "SDL_CreateTexture", missing);
    ok &= bind(library, api.CreateWindow, "SDL_CreateWindow", missing);
    ok &= bind(library, api.DestroyRenderer, "SDL_DestroyRenderer", missing);
    ok &= bind(library, api.DestroyTexture, "SDL_DestroyTexture", missing);
    ok &= bind(library, api.DestroyWindow, "SDL_DestroyWindow", missing);
    ok &= bind(library, api.GetCurrentDisplayMode, "SDL_GetCurrentDisplayMode", missing);
    ok &= bind(library, api.GetDisplayUsableBounds, "SDL_GetDisplayUsableBounds", missing);
    ok &= bind(library, api.GetError, "SDL_GetError", missing);
    ok &= bind(library, api.GetMouseState, "SDL_GetMouseState", missing);
    ok &= bind(library, api.GetRendererOutputSize, "SDL_GetRendererOutputSize", missing);
    ok &= bind(library, api.GetTicks64, "SDL_GetTicks64", missing);
    ok &= bind(library, api.GetWindowFlags, "SDL_GetWindowFlags", missing);
    ok &= bind(library, api.InitSubSystem, "SDL_InitSubSystem", missing);
    ok &= bind(library, api.PollEvent, "SDL_PollEvent", missing);
    ok &= bind(library, api.QuitSubSystem, "SDL_QuitSubSystem", missing);
    ok &= bind(library, api.RenderClear, "SDL_RenderClear", missing);
    ok &= bind(library, api.RenderCopy, "SDL_RenderCopy", missing);
    ok &= bind(library, api.RenderFillRect, "SDL_RenderFillRect", missing);
    ok &= bind(library, api.RenderPresent, "SDL_RenderPresent", missing);
    ok &= bind(library, api.RenderReadPixels, "SDL_RenderReadPixels", missing);
    ok &= bind(library, api.SetRenderDrawColor, "SDL_SetRenderDrawColor", missing);
    ok &= bind(library, api.SetWindowFullscreen, "SDL_SetWindowFullscreen", missing);
    ok &= bind(library, api.SetWindowSize, "SDL_SetWindowSize", missing);
    ok &= bind(library, api.StartTextInput, "SDL_StartTextInput", missing);
    ok &= bind(library, api.StopTextInput, "SDL_StopTextInput", missing);
    ok &= bind(library, api.UpdateTexture, "SDL_UpdateTexture", missing);
    ok &= bind(library, api.WaitEventTimeout, "SDL_WaitEventTimeout", missing);
    return ok;
}

}  // namespace

const SdlApi* load_sdl(std::string& error) {
    if (loaded) return &api;
    // Kept loaded for the rest of the process, like a linked library.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read once and kept, because dlerror clears the error it reports and may return null.
        const char* why = dlerror();
        error = std::string("cannot load ") + kLibrary + (why ? std::string(": ") + why : std::string());
        return nullptr;
    }
    std::string missing;
    // One absent function refuses the whole library. `loaded` then stays false, so a later call
    // tries again.
    if (!bind_all(library, missing)) {
        error = std::string(kLibrary) + " has no " + missing;
        return nullptr;
    }
    loaded = true;
    return &api;
}

const SdlApi& sdl() { return api; }

}  // namespace host
