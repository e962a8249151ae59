// One pass over a state's fields that either writes them into a block or
// reads them out of one, little-endian. A part of the machine visits its
// fields once, in the block's order, and saving, checking and loading all
// go through that visit. A reader short of bytes reads zeros and says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class cStateArchive {
public:
    // A writer.
    cStateArchive() = default;
    // A reader of size bytes at data.
    cStateArchive(const uint8_t* data, size_t size) : m_Reading(true), m_In(data), m_Size(size) {}

    bool Reading() const { return m_Reading; }

    // A field kept in 1, 2 or 4 bytes, whatever type holds it.
    template <typename T>
    void Byte(T& value) { Field(value, 1); }
    template <typename T>
    void Word(T& value) { Field(value, 2); }
    template <typename T>
    void Long(T& value) { Field(value, 4); }

    // A reader that found every field and no byte more.
    bool Complete() const { return !m_Short && m_At == m_Size; }
    // What a writer wrote.
    const std::vector<uint8_t>& Data() const { return m_Out; }

private:
    template <typename T>
    void Field(T& value, int bytes)
    {
        if (!m_Reading) {
            const uint32_t v = uint32_t(value);
            for (int i = 0; i < bytes; ++i)
                m_Out.push_back(uint8_t(v >> (8 * i)));
            return;
        }
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i, ++m_At) {
            if (m_At >= m_Size)
                m_Short = true;
            else
                v |= uint32_t(m_In[m_At]) << (8 * i);
        }
        value = T(v);
    }

    bool m_Reading = false;
    const uint8_t* m_In = nullptr;
    size_t m_Size = 0;
    size_t m_At = 0;
    bool m_Short = false;
    std::vector<uint8_t> m_Out;
};

// A block of exactly `expected` bytes read into *image (a state with
// Serialize and Valid): true when it held every field and they are good.
template <typename Image>
bool ReadStateBlock(const uint8_t* block, size_t size, size_t expected, Image* image)
{
    if (size != expected)
        return false;
    cStateArchive archive(block, size);
    image->Serialize(archive);
    return archive.Complete() && image->Valid();
}
