#include "host/program_start.h"

#include <SDL/SDL.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/tms5220.h"
#include "core/cartridge.h"
#include "host/file_lookup.h"
#include "host/program_arguments.h"
#include "host/user_home.h"
#include "host/sdl_ti994a.h"
#include "host/sdl_video.h"
#include "host/sdl_audio.h"
#include "host/speech_rom.h"
#include "handheld/device.h"
#include "handheld/screen.h"

cCartridge* current_cartridge;
void (*console_built_hook)();

namespace {

SDL_Joystick* joysticks[2];

// The program ends through exit(), from the menu's Exit or the window's
// close, with the console still running: the game's battery file is written
// on the way (quit_program's hook, or here for any other end), as a change
// of cartridge writes it.
void ExitHook()
{
    Console().SaveBatteryAtExit();
    SaveDisksAtExit();
    std::fclose(stdout);
    std::fclose(stderr);
    device_exit();
}

// A battery file that cannot be written, on the error stream.
void TellBatteryFailure(const cCartridge& cartridge)
{
    const char* file = cartridge.GetRAMFileName();
    std::fprintf(stderr, "zembra: cannot write the battery file %s: %s; the game's saves since it was loaded are lost\n",
                 file ? file : "(none)", std::strerror(errno ? errno : EIO));
}

// Said once, when the game is loaded.
void TellUnreadableBattery(const cCartridge& cartridge)
{
    if (cartridge.IsRAMFileUnreadable())
        std::fprintf(stderr,
                     "zembra: the battery file %s does not read; it is kept, but this game's saves will not be "
                     "kept until it is mended or removed\n",
                     cartridge.GetRAMFileName());
}

}  // namespace

bool SaveDisksAtExit()
{
    static bool done = false, saved = true;
    if (done)
        return saved;
    done = true;
    saved = Console().FlushDisks();
    if (!saved)
        std::fprintf(stderr, "zembra: cannot write the disk image %s; its changes are lost\n", Console().DiskError());
    return saved;
}

// Disks written before another game comes in; one that cannot be written
// is said and stays changed in the drive, to be written again later.
static void FlushDisksForChange()
{
    if (!Console().FlushDisks())
        std::fprintf(stderr, "zembra: cannot write the disk image %s\n", Console().DiskError());
}

bool cConsoleInterface::GameBatteryUnreadable()
{
    return current_cartridge && current_cartridge->IsRAMFileUnreadable();
}

bool cConsoleInterface::SaveBatteryAtExit()
{
    static bool done = false, saved = true;
    if (done || !current_cartridge)
        return saved;
    done = true;
    // The console holds the battery pages in its own memory until the
    // cartridge is taken out.
    if (cSdlTI994A* console = cSdlTI994A::HostConsole)
        console->RemoveCartridge(current_cartridge, false);
    errno = 0;
    saved = current_cartridge->SaveRAM();
    if (!saved)
        TellBatteryFailure(*current_cartridge);
    return saved;
}

int cConsoleInterface::LoadCartridge(const char* path, std::string* error)
{
    cSdlTI994A* console = cSdlTI994A::HostConsole;
    if (!console)
        return 1;
    // A file that does not load leaves the game that is in. The trial copy
    // has no file name, so it never touches the battery file.
    {
        cCartridge trial;
        bool loaded = trial.LoadImage(path);
        trial.SetFileName(nullptr);
        if (!loaded) {
            if (error)
                *error = trial.GetLoadError();
            return 1;
        }
    }
    FlushDisksForChange();
    if (current_cartridge) {
        console->RemoveCartridge(current_cartridge, true);
        delete current_cartridge;  // writes its battery file
        current_cartridge = nullptr;
    }
    // Read again now that the previous game's battery file is written.
    current_cartridge = new cCartridge(path);
    TellUnreadableBattery(*current_cartridge);
    console->InsertCartridge(current_cartridge, true);
    return 0;
}

int cConsoleInterface::InsertGameCartridge(cCartridge* cartridge)
{
    cSdlTI994A* console = cSdlTI994A::HostConsole;
    if (!console || !cartridge || !cartridge->IsValid()) {
        delete cartridge;
        return 1;
    }
    FlushDisksForChange();
    if (current_cartridge) {
        console->RemoveCartridge(current_cartridge, true);
        delete current_cartridge;  // writes its battery file
    }
    current_cartridge = cartridge;
    current_cartridge->LoadRAM();
    TellUnreadableBattery(*current_cartridge);
    console->InsertCartridge(current_cartridge, true);
    return 0;
}

bool LoadConsoleImage(const char* path, cCartridge** image, std::string* error)
{
    auto* loaded = new cCartridge;
    if (!loaded->LoadImage(path)) {
        *error = loaded->GetLoadError();
        delete loaded;
        return false;
    }
    *image = loaded;
    return true;
}

cCartridge* FindConsoleImage(const char* program)
{
    cCartridge* image = nullptr;
    FindFile("ti-994a.ctg", "roms", [&](const std::string& path) {
        std::string error;
        if (LoadConsoleImage(path.c_str(), &image, &error))
            return true;
        std::fprintf(stderr, "%s: skipping %s\n", program, error.c_str());
        return false;
    });
    return image;
}

int StartEmulator(StartShell startShell, const char* file, StartFile startFile, const char* const* disks)
{
    if (startShell && !startShell()) {
        std::fprintf(stderr, "zembra: %s\n", screen_error());
        return -1;
    }
    if (*screen_fit_note())
        std::fprintf(stderr, "zembra: %s\n", screen_fit_note());

    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        for (int i = 0; i < 2; ++i)
            joysticks[i] = i < SDL_NumJoysticks() ? SDL_JoystickOpen(i) : nullptr;
    }

    InitUserDirectory();
    cCartridge* image = FindConsoleImage("zembra");
    if (!image) {
        std::fprintf(stderr, "Unable to locate console ROMs!\n");
        return -1;
    }
    auto* video = new cSdlTMS9918A(kTIPalette, 60, false);
    video->SetFrameRate(1, 0);
    auto* sound = new cSdlTMS9919(44100);
    auto* speech = new cTMS5220(sound);
    LoadSpeechRom(*speech);
    auto* console = new cSdlTI994A(image, video, sound, speech);
    if (console_built_hook)
        console_built_hook();

    std::string why;
    if (file && startFile && startFile(file, &why) != 0) {
        // The reason names the file too.
        const std::string named = std::string(file) + ": ";
        if (why.compare(0, named.size(), named) == 0)
            why.erase(0, named.size());
        std::fprintf(stderr, "zembra: %s does not load: %s\n", file, why.c_str());
        return -1;
    }
    // The command line's disks win over those the game remembers.
    for (int drive = 1; disks && drive <= 3; ++drive)
        if (disks[drive - 1] && Console().InsertDisk(drive, disks[drive - 1]) != 0) {
            std::fprintf(stderr, "zembra: --dsk%d %s\n", drive, Console().DiskError());
            return -1;
        }
    clear_screen(0);
    RunFrames(*console, true);
    return 0;
}

int ZembraMain(int argc, char** argv, StartShell startShell, StartFile startFile)
{
    const char* file = nullptr;
    const char* disks[3] = {};
#ifdef ZEMBRA_HANDHELD
    (void)argc;
    (void)argv;
#else
    sProgramArguments arguments;
    switch (ParseProgramArguments(argc, argv, &arguments)) {
    case ARGUMENTS_RUN:
        break;
    case ARGUMENTS_DONE:
        return std::fflush(stdout) == 0 ? 0 : 1;
    case ARGUMENTS_BAD:
        return 2;
    }
    screen_scale = arguments.scale;
    screen_fullscreen = arguments.fullscreen;
    file = arguments.file;
    // Installed, the program keeps its files in the per-user directory; run
    // from its build, in the directory it was started in (run/ for
    // scripts/run). A start file named relative to where it was started
    // stays found.
    std::string startFilePath = file ? file : "";
    std::string diskPaths[3];
    for (int d = 0; d < 3; ++d) {
        if (arguments.disks[d]) {
            diskPaths[d] = arguments.disks[d];
            disks[d] = diskPaths[d].c_str();
        }
    }
    if (*DataDirectory()) {
        char here[4096];
        if (file && file[0] != '/' && getcwd(here, sizeof here))
            startFilePath = std::string(here) + "/" + file;
        // So do the disks.
        for (int d = 0; d < 3; ++d)
            if (!diskPaths[d].empty() && diskPaths[d][0] != '/' && getcwd(here, sizeof here)) {
                diskPaths[d] = std::string(here) + "/" + diskPaths[d];
                disks[d] = diskPaths[d].c_str();
            }
        std::string error;
        InitUserDirectory();
        if (!PrepareUserHome(UserDirectory(), DataDirectory(), &error) || chdir(UserDirectory()) != 0) {
            std::fprintf(stderr, "zembra: cannot use the per-user directory %s: %s\n", UserDirectory(),
                         error.empty() ? std::strerror(errno) : error.c_str());
            return 1;
        }
    }
    file = file ? startFilePath.c_str() : nullptr;
    // SDL's X11 driver opens an input method at start, and that parses the
    // locale's whole compose table: most of the program's start under X.
    // SDL uses the input method only for Unicode key translation, which the
    // program never turns on, so an empty table changes no key it sees. A
    // table the user named stays in place.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
    device_init();
    std::atexit(ExitHook);
    quit_hook = [](int code) {
        bool battery = Console().SaveBatteryAtExit();
        bool disks = SaveDisksAtExit();
        return (!battery || !disks) && code == 0 ? 1 : code;
    };
    StartEmulator(startShell, file, startFile, disks);
    return 1;
}
