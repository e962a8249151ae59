#include "retro_disks.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/disk_controller.h"
#include "disk/disk_file.h"

namespace {

constexpr int kDrive = 1;

std::string FileName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Stem(const std::string& name)
{
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsDiskName(const std::string& name)
{
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dsk") == 0;
}

void Copy(const std::string& text, char* out, size_t size)
{
    if (size == 0)
        return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

void cRetroDisks::Start(cDiskController* disks, Teller teller)
{
    controller = disks;
    tell = std::move(teller);
    images.clear();
    index = 0;
    ejected = false;
}

void cRetroDisks::Stop()
{
    Flush();
    controller = nullptr;
    images.clear();
    index = 0;
    ejected = false;
}

std::vector<std::string> cRetroDisks::GameDisks(const std::string& content)
{
    const size_t slash = content.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : content.substr(0, slash + 1);
    const std::string game = Stem(FileName(content));
    std::vector<std::string> found;
    std::string own;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (!IsDiskName(name) || name.compare(0, game.size(), game) != 0)
                continue;
            const std::string stem = Stem(name);
            // The game's name alone, or followed by what tells its disks
            // apart: "GAME2.dsk" is another game's.
            if (stem.size() == game.size())
                own = slash == std::string::npos ? name : folder + name;
            else if (!std::isalnum(static_cast<unsigned char>(stem[game.size()])))
                found.push_back(slash == std::string::npos ? name : folder + name);
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    // A disk given as the content is first as it was named, there or not
    // (a missing one is then refused with its reason).
    if (IsDiskName(content))
        own = content;
    if (!own.empty())
        found.insert(found.begin(), own);
    return found;
}

bool cRetroDisks::Offer(const std::vector<std::string>& offered, unsigned first, std::string* why)
{
    images = offered;
    index = first < images.size() ? first : 0;
    ejected = false;
    if (images.empty() || !controller)
        return true;
    if (controller->Insert(kDrive, images[index], why))
        return true;
    // Refused: not listed, and the drive empty.
    images.erase(images.begin() + long(index));
    index = Count();
    return false;
}

void cRetroDisks::Follow()
{
    if (!controller)
        return;
    ejected = false;
    const std::string& in = controller->ImagePath(kDrive);
    if (!controller->IsInserted(kDrive)) {
        index = Count();
        return;
    }
    auto found = std::find(images.begin(), images.end(), in);
    index = unsigned(found - images.begin());
    if (found == images.end())
        images.push_back(in);
}

bool cRetroDisks::SetEjected(bool eject)
{
    if (!controller)
        return false;
    if (eject == ejected)
        return true;
    if (eject) {
        Flush();
        controller->Eject(kDrive);
        ejected = true;
        return true;
    }
    std::string why;
    if (index < Count() && !images[index].empty() && !controller->Insert(kDrive, images[index], &why)) {
        Say("disk refused: " + why);
        return false;  // the tray stays open
    }
    ejected = false;  // on the disk chosen, or on none
    return true;
}

bool cRetroDisks::SetIndex(unsigned to)
{
    if (!ejected)
        return false;
    index = std::min(to, Count());
    return true;
}

bool cRetroDisks::Replace(unsigned at, const char* path)
{
    if (!ejected || at >= Count())
        return false;
    if (!path) {
        images.erase(images.begin() + long(at));
        if (at < index)
            --index;
        else if (at == index)
            index = Count();
        return true;
    }
    // Checked now, so a file that is no disk never enters the list.
    cDiskImage disk;
    std::string why;
    if (!LoadDiskFile(path, &disk, &why)) {
        Say("disk refused: " + why);
        if (images[at].empty())
            Replace(at, nullptr);  // the place added for it goes again
        return false;
    }
    images[at] = path;
    return true;
}

bool cRetroDisks::Add()
{
    images.emplace_back();
    return true;
}

bool cRetroDisks::Path(unsigned at, char* out, size_t size) const
{
    if (at >= Count() || images[at].empty())
        return false;
    Copy(images[at], out, size);
    return true;
}

bool cRetroDisks::Label(unsigned at, char* out, size_t size) const
{
    if (at >= Count() || images[at].empty())
        return false;
    Copy(Stem(FileName(images[at])), out, size);
    return true;
}

void cRetroDisks::Flush()
{
    std::string why;
    if (controller && !controller->Flush(&why))
        Say("disk not written: " + why);
}

void cRetroDisks::Say(const std::string& text) const
{
    if (tell)
        tell(text);
}
