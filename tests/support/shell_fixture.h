// A clean shell for each test: SDL on its dummy drivers, a fresh temporary
// working directory (the shell's home), recording device layers, stand-in
// hooks.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "handheld/device.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "games/shell_hooks.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        m_previous_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/zembra-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        std::filesystem::current_path(m_home);
        shell_hooks_reset();
        device_init();
    }

    void TearDown() override
    {
        screen_shutdown();
        shell_hooks_reset();
        std::filesystem::current_path(m_previous_dir);
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // The home directory with the per-game sub-directories the menus write to.
    void make_game_dirs()
    {
        for (const char* d : {"set", "joy", "kbd", "cht", "save", "scr", "txt"})
            std::filesystem::create_directory(m_home / d);
    }

    std::string path(const std::string& relative) const { return (m_home / relative).string(); }

    static std::string read_file(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void write_file(const std::string& p, const std::string& text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }

    // Empties SDL's event queue, so a test sees only the events it pushes.
    static void drain_events()
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }

    // A key event as the handheld sends it (scancode = Linux key code) and as
    // a desktop keyboard sends it (key symbol), so it reads on both builds.
    static void push_key(bool down, SDLKey sym, int linux_code)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = Uint8(linux_code);
        SDL_PushEvent(&e);
    }

    std::filesystem::path m_home;
    std::filesystem::path m_previous_dir;
};
