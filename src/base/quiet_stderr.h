// Silences the process's error stream for a scope: libraries that print
// there on their own (ALSA's lines when there is no sound card) say nothing
// while it lives; the stream is restored after.
#pragma once

class cQuietStderr {
public:
    cQuietStderr();
    ~cQuietStderr();
    cQuietStderr(const cQuietStderr&) = delete;
    cQuietStderr& operator=(const cQuietStderr&) = delete;

private:
    int m_Saved;
};
