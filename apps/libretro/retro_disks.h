// DSK1 as the front end's disk control sees it: a list of images (the
// game's own first), a tray that opens and closes, and the index of the
// image in it. Opening the tray takes the disk out of the drive, which
// writes its changes back; closing it puts the chosen image in. An image
// that is no disk never enters the list, and a drive it would have gone
// into keeps what it had.
#pragma once

#include <functional>
#include <string>
#include <vector>

class cDiskController;

class cRetroDisks {
public:
    using Teller = std::function<void(const std::string&)>;

    // A new game: the list empty, the tray closed on no disk.
    void Start(cDiskController* controller, Teller tell);
    void Stop();

    // The game's own disks: the .dsk files of `content`'s folder named after
    // it ("GAME.dsk", then "GAME_2.dsk", "GAME (Disk 2).dsk" ... in name
    // order), or `content` itself when it is a disk.
    static std::vector<std::string> GameDisks(const std::string& content);
    // Lists them and puts the one at `first` (the front end's choice, else
    // 0) into DSK1; false with the reason when it is refused.
    bool Offer(const std::vector<std::string>& images, unsigned first, std::string* why);
    // After a state: the image DSK1 holds now, listed if it was not.
    void Follow();

    // The front end's calls.
    bool SetEjected(bool ejected);
    bool Ejected() const { return ejected; }
    unsigned Index() const { return index; }
    bool SetIndex(unsigned to);
    unsigned Count() const { return unsigned(images.size()); }
    bool Replace(unsigned at, const char* path);
    bool Add();
    bool Path(unsigned at, char* out, size_t size) const;
    bool Label(unsigned at, char* out, size_t size) const;

    // Every changed disk written back; the reason told when one is not.
    void Flush();

private:
    void Say(const std::string& text) const;

    cDiskController* controller = nullptr;
    Teller tell;
    std::vector<std::string> images;  // "" for a place added and not yet given an image
    unsigned index = 0;
    bool ejected = false;
};
