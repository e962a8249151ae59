// The wire from a chip's interrupt output to the input it drives: the
// 9901's inputs for the video chip, the processor's levels for the 9901.
// Whoever builds the machine connects them, so a chip knows nothing of what
// it interrupts.
#pragma once

class iInterruptLine {
public:
    virtual void RaiseInterrupt(int level) = 0;
    virtual void LowerInterrupt(int level) = 0;

protected:
    ~iInterruptLine() = default;  // not owned through the wire
};
