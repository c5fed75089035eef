/*
 * Paints an SDL surface in one colour and saves it as a PNG, reporting failure to create or save
 * it as false.
 */
#include "support/Pictures.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

namespace test {

bool writeSolidPng(const std::string& path, int width, int height) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, so there is no folder to create.
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 120, 190, 240, 255));
    // The result is kept so the surface is freed whether or not saving worked.
    const bool written = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return written;
}

} // namespace test
