// A video renderer on the shell's dummy display: the screen and
// `emu_surface` set up, plain settings (picture centred, nothing skipped, no
// limit), the virtual clock, and a freshly reset renderer. Scenes are set up
// through the chip's own ports, as a program would.
//
// Expected pictures live in tests/golden/. Running with ZEMBRA_UPDATE_GOLDEN=1
// writes them from the current renders instead of comparing; look at each one
// before committing it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "handheld/host_clock.h"
#include "host/present_frame.h"
#include "host/sdl_video.h"
#include "handheld/png_file.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "support/shell_fixture.h"

class RenderTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(screen_init());
        shell_settings = ShellSettings{};
        shell_settings.screen_fit = 0;
        shell_settings.applied_clock = 200;
        std::snprintf(shell_settings.home_dir, sizeof shell_settings.home_dir, "%s", m_home.c_str());
        keyboard_overlay = KeyboardOverlay{};
        use_virtual_clock(1000);
        vdp = std::make_unique<cSdlTMS9918A>(kTIPalette, 60, false);
        vdp->Reset();
    }

    void TearDown() override
    {
        if (layer)
            SDL_FreeSurface(layer);
        layer = nullptr;
        vdp.reset();
        use_sdl_clock();
        ShellTest::TearDown();
    }

    // Register r through the control port.
    void Reg(int r, uint8_t value)
    {
        vdp->WriteAddress(value);
        vdp->WriteAddress(uint8_t(0x80 | r));
    }
    void Regs(std::initializer_list<uint8_t> values)
    {
        int r = 0;
        for (uint8_t v : values)
            Reg(r++, v);
    }
    // VRAM from address a on, through the data port.
    void Vram(uint16_t a, const std::vector<uint8_t>& bytes)
    {
        vdp->WriteAddress(uint8_t(a));
        vdp->WriteAddress(uint8_t(0x40 | (a >> 8)));
        for (uint8_t b : bytes)
            vdp->WriteData(b);
    }
    void Vram(uint16_t a, std::initializer_list<uint8_t> bytes) { Vram(a, std::vector<uint8_t>(bytes)); }
    void Fill(uint16_t a, int count, uint8_t value) { Vram(a, std::vector<uint8_t>(size_t(count), value)); }

    // One emulated frame, presented as the front end presents it.
    void Frame()
    {
        vdp->Retrace();
        vdp->PresentPending();
    }

    static uint16_t& Pixel16(SDL_Surface* s, int x, int y)
    {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    }
    uint16_t Colour(int index) const { return uint16_t(vdp->mappedPalette[index]); }
    static uint16_t Rgb(int index)
    {
        const sColour& c = kTIPalette[index];
        return uint16_t(SDL_MapRGB(emu_surface->format, c.r, c.g, c.b));
    }

    // Every pixel of the surface set to a value no TI colour maps to (and
    // with a low byte above 191, unlike any pixel of the presenter's tests).
    static constexpr uint16_t kScribble = 0x08F1;
    static void Scribble(SDL_Surface* s) { SDL_FillRect(s, nullptr, kScribble); }
    static int CountScribbled(SDL_Surface* s, int x0 = 0, int y0 = 0, int w = -1, int h = -1)
    {
        if (w < 0)
            w = s->w;
        if (h < 0)
            h = s->h;
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += Pixel16(s, x, y) == kScribble;
        return n;
    }
    static int CountColour(SDL_Surface* s, uint16_t colour)
    {
        int n = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                n += Pixel16(s, x, y) == colour;
        return n;
    }
    static int CountNotScribbled(SDL_Surface* s) { return s->w * s->h - CountScribbled(s); }

    // Compares `emu_surface` with tests/golden/<name>.png.
    void ExpectPicture(const std::string& name)
    {
        const std::string golden = std::string(ZEMBRA_GOLDEN_DIR) + "/" + name + ".png";
        const char* update = std::getenv("ZEMBRA_UPDATE_GOLDEN");
        if (update && *update && std::strcmp(update, "0") != 0) {
            ASSERT_TRUE(png_save(emu_surface, golden.c_str())) << golden;
            std::printf("wrote %s\n", golden.c_str());
            return;
        }
        const SDL_PixelFormat* f = emu_surface->format;
        SDL_Surface* expected = SDL_CreateRGBSurface(SDL_SWSURFACE, EMU_WIDTH, EMU_HEIGHT, 16, f->Rmask, f->Gmask,
                                                     f->Bmask, 0);
        ASSERT_NE(expected, nullptr);
        ASSERT_TRUE(png_load(expected, golden.c_str())) << "no expected picture " << golden;
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < EMU_HEIGHT; ++y)
            for (int x = 0; x < EMU_WIDTH; ++x)
                if (Pixel16(expected, x, y) != Pixel16(emu_surface, x, y) && differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        SDL_FreeSurface(expected);
        if (differing) {
            const std::string actual = name + ".actual.png";
            png_save(emu_surface, actual.c_str());
            ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at (" << firstX << ", "
                          << firstY << "); this render is in " << (m_previous_dir / actual).string();
            std::filesystem::copy_file(m_home / actual, m_previous_dir / actual,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    // The renderer's tile layer as a surface of the format of `emu_surface`.
    SDL_Surface* Layer()
    {
        if (!layer) {
            const SDL_PixelFormat* f = emu_surface->format;
            layer = SDL_CreateRGBSurfaceFrom(vdp->Layer().pixels, EMU_WIDTH, EMU_HEIGHT, f->BitsPerPixel,
                                             vdp->Layer().pitch, f->Rmask, f->Gmask, f->Bmask, f->Amask);
        }
        return layer;
    }

    std::unique_ptr<cSdlTMS9918A> vdp;
    SDL_Surface* layer = nullptr;
};
