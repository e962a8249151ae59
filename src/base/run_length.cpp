#include "base/run_length.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxRecord = 0x7FFF;
constexpr size_t kShortestRun = 4;

// Equal bytes starting at data[i], at most kMaxRecord.
size_t RunAt(const uint8_t* data, size_t i, size_t length)
{
    size_t limit = length - i < kMaxRecord ? length - i : kMaxRecord;
    size_t n = 1;
    while (n < limit && data[i + n] == data[i])
        ++n;
    return n;
}

void PutHeader(std::vector<uint8_t>& out, size_t h)
{
    out.push_back(uint8_t(h));
    out.push_back(uint8_t(h >> 8));
}

}  // namespace

bool PackBlock(size_t length, const uint8_t* data, FILE* file)
{
    std::vector<uint8_t> out;
    out.reserve(length + length / kMaxRecord * 2 + 4);
    size_t i = 0;
    while (i < length) {
        size_t run = RunAt(data, i, length);
        if (run >= kShortestRun) {
            PutHeader(out, run | 0x8000);
            out.push_back(data[i]);
            i += run;
            continue;
        }
        size_t start = i;
        size_t end = i + run;
        while (end < length && end - start < kMaxRecord) {
            if (data[end] != data[end - 1]) {
                ++end;
                continue;
            }
            size_t same = RunAt(data, end, length);
            if (same >= kShortestRun)
                break;
            size_t room = kMaxRecord - (end - start);
            end += same < room ? same : room;
        }
        PutHeader(out, end - start);
        out.insert(out.end(), data + start, data + end);
        i = end;
    }
    if (out.empty())
        return true;
    return fwrite(out.data(), 1, out.size(), file) == out.size();
}

eUnpackResult UnpackBlock(size_t length, uint8_t* data, FILE* file)
{
    size_t done = 0;
    while (done < length) {
        int lo = getc(file);
        int hi = lo == EOF ? EOF : getc(file);
        if (hi == EOF)
            return eUnpackResult::EndOfFile;
        size_t h = size_t(lo) | size_t(hi) << 8;
        if (h == 0)
            return eUnpackResult::Done;
        size_t count = h & kMaxRecord;
        if (count > length - done)
            return eUnpackResult::Overrun;
        if (h & 0x8000) {
            int value = getc(file);
            if (value == EOF)
                return eUnpackResult::EndOfFile;
            memset(data + done, value, count);
        } else if (fread(data + done, 1, count, file) != count) {
            return eUnpackResult::EndOfFile;
        }
        done += count;
    }
    return eUnpackResult::Done;
}
