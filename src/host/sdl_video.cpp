#include "host/sdl_video.h"

#include <SDL.h>

#include "handheld/screen.h"
#include "host/present_frame.h"

cSdlTMS9918A::cSdlTMS9918A(const sColour* palette, int refreshRate, bool smooth)
    : cTMS9918ARenderer(refreshRate), smooth(smooth), surfaceMap(nullptr)
{
    ResetFramePresenter();
    // The shell frees `emu_surface` too: the extra reference lets both owners
    // free it, in either order.
    if (emu_surface)
        ++emu_surface->refcount;
    surfaceMap = new cBitMap(emu_surface, smooth);
    if (!emu_surface)
        return;
    const SDL_PixelFormat* format = emu_surface->format;
    SetPicture(static_cast<uint8_t*>(emu_surface->pixels), emu_surface->pitch, emu_surface->w, emu_surface->h,
               format->BytesPerPixel);
    SDL_Color colours[kPaletteSize] = {};
    uint32_t values[kPaletteSize] = {};
    if (palette) {
        for (int n = 0; n < kPaletteSize; ++n) {
            colours[n] = SDL_Color{palette[n].r, palette[n].g, palette[n].b, 0};
            values[n] = SDL_MapRGB(emu_surface->format, palette[n].r, palette[n].g, palette[n].b);
        }
    }
    if (format->BytesPerPixel == 1)
        surfaceMap->SetPalette(colours, kPaletteSize);
    SetPalette(palette, values);
}

cSdlTMS9918A::~cSdlTMS9918A()
{
    delete surfaceMap;
}

// The shell cleared the picture (leaving the menu): it comes back whole, the
// blank screen's colour too.
void cSdlTMS9918A::FrameStarts()
{
    if (emu_surface_cleared) {
        emu_surface_cleared = false;
        PictureLost();
    }
}

void cSdlTMS9918A::LinesWritten(int first, int count)
{
    PictureLinesWritten(first, count);
}

void cSdlTMS9918A::CellColumnsWritten(int y, uint32_t columns)
{
    PictureCellColumnsWritten(y, columns);
}

// A surface SDL must lock may move its pixels while unlocked.
void cSdlTMS9918A::LockPicture()
{
    surfaceMap->Lock();
    screenMap.pixels = static_cast<uint8_t*>(surfaceMap->surface->pixels);
}

void cSdlTMS9918A::UnlockPicture()
{
    surfaceMap->Unlock();
}

void cSdlTMS9918A::FrameRendered(bool forced)
{
    if (forced) {
        PresentWholeFrame();
        PresentFrame();
        presentPending = false;
    } else {
        presentPending = true;
    }
}

void cSdlTMS9918A::PresentPending()
{
    if (!presentPending)
        return;
    presentPending = false;
    PresentFrame();
}
