// SDL2 bound at run time. The library, and all it brings in (X11, Wayland,
// sound, D-Bus), is loaded when the first window opens, so that headless runs
// and --version start without it.
#pragma once
#include <SDL.h>

#include <string>

namespace host {

// The SDL functions the window host calls, by their names without "SDL_".
struct SdlApi {
    decltype(&::SDL_CreateRenderer) CreateRenderer = nullptr;
    decltype(&::SDL_CreateTexture) CreateTexture = nullptr;
    decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&::SDL_DestroyRenderer) DestroyRenderer = nullptr;
    decltype(&::SDL_DestroyTexture) DestroyTexture = nullptr;
    decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&::SDL_GetCurrentDisplayMode) GetCurrentDisplayMode = nullptr;
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_GetMouseState) GetMouseState = nullptr;
    decltype(&::SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
    decltype(&::SDL_GetTicks64) GetTicks64 = nullptr;
    decltype(&::SDL_GetWindowFlags) GetWindowFlags = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_PollEvent) PollEvent = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_RenderClear) RenderClear = nullptr;
    decltype(&::SDL_RenderCopy) RenderCopy = nullptr;
    decltype(&::SDL_RenderFillRect) RenderFillRect = nullptr;
    decltype(&::SDL_RenderPresent) RenderPresent = nullptr;
    decltype(&::SDL_RenderReadPixels) RenderReadPixels = nullptr;
    decltype(&::SDL_SetRenderDrawColor) SetRenderDrawColor = nullptr;
    decltype(&::SDL_SetWindowFullscreen) SetWindowFullscreen = nullptr;
    decltype(&::SDL_SetWindowSize) SetWindowSize = nullptr;
    decltype(&::SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&::SDL_StopTextInput) StopTextInput = nullptr;
    decltype(&::SDL_UpdateTexture) UpdateTexture = nullptr;
    decltype(&::SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
};

// Loads SDL2 once per process: the functions, or nullptr with a message.
const SdlApi* load_sdl(std::string& error);

// The loaded functions; only after load_sdl has succeeded.
const SdlApi& sdl();

}  // namespace host
