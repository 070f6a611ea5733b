/*
 * Keeps a response body in one growing array within m_cap, and runs the release hook once, on
 * destruction.
 */
#include "Platform/ImageLoader/BodyBuffer.h"

#include <algorithm>
#include <cstring>

namespace imageloader {

namespace {
constexpr std::size_t initialCapacity = 64u << 10;
}

BodyBuffer::~BodyBuffer()
{
    if (m_release)
        m_release();
}

bool BodyBuffer::append(const char* data, std::size_t length)
{
    // This is checked before the sum so that m_size + length cannot overflow; m_size never exceeds
    // m_cap, so the subtraction cannot wrap.
    if (length > m_cap - m_size)
        return false;
    const std::size_t needed = m_size + length;
    if (needed > m_capacity) {
        // Example: with a 64 MiB cap and an empty buffer, appending 100 bytes allocates max(100,
        // 0, 64 KiB) = 64 KiB.
        const std::size_t grown = std::min(m_cap, std::max({needed, m_capacity * 2, initialCapacity}));
        auto larger = std::make_unique_for_overwrite<char[]>(grown);
        if (m_size)
            std::memcpy(larger.get(), m_data.get(), m_size);
        m_data = std::move(larger);
        m_capacity = grown;
    }
    if (length)
        std::memcpy(m_data.get() + m_size, data, length);
    m_size = needed;
    return true;
}

} // namespace imageloader
