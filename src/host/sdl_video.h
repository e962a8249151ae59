// The video display processor on the shell's `emu_surface`: the renderer
// below it draws into the surface's pixels, and the front end presents the
// frame (PresentPending: `PresentFrame` puts it on the display).
#pragma once

#include "host/bitmap.h"
#include "output/tms9918a_renderer.h"

class cSdlTMS9918A : public cTMS9918ARenderer {
public:
    // Needs the shell's `emu_surface`. A null or all-black palette leaves
    // every pixel value 0.
    cSdlTMS9918A(const sColour* palette, int refreshRate, bool smooth);
    ~cSdlTMS9918A() override;

    // Puts the frame rendered last on the display, if it has not been; a
    // forced one (after a load) was presented at once.
    void PresentPending();

    bool smooth;

protected:
    void FrameStarts() override;
    void LinesWritten(int first, int count) override;
    void CellColumnsWritten(int y, uint32_t columns) override;
    void LockPicture() override;
    void UnlockPicture() override;
    void FrameRendered(bool forced) override;

private:
    cBitMap* surfaceMap;          // wraps `emu_surface`
    bool presentPending = false;  // a frame rendered and not yet presented
};
