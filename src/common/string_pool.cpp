#include "common/string_pool.h"

#include <cstring>

namespace morvane {

NameRef StringPool::Add(std::string_view text)
{
    unsigned char prefix[10];
    std::size_t prefixLen = 0;
    for (std::size_t n = text.size();; n >>= 7) {
        prefix[prefixLen++] = static_cast<unsigned char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
        if (n <= 0x7F)
            break;
    }
    const std::size_t need = prefixLen + text.size();
    if (m_blocks.empty() || m_fill + need > m_capacity.back()) {
        const std::size_t cap = need > kBlockBytes ? need : kBlockBytes;
        m_blocks.emplace_back(new char[cap]);
        m_capacity.push_back(cap);
        m_fill = 0;
    }
    NameRef ref{static_cast<std::uint32_t>(m_blocks.size() - 1), static_cast<std::uint32_t>(m_fill)};
    char* dst = m_blocks.back().get() + m_fill;
    std::memcpy(dst, prefix, prefixLen);
    if (!text.empty())
        std::memcpy(dst + prefixLen, text.data(), text.size());
    m_fill += need;
    m_used += need;
    return ref;
}

std::string_view StringPool::Get(NameRef ref) const
{
    if (ref.block >= m_blocks.size())
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(m_blocks[ref.block].get() + ref.offset);
    std::size_t n = 0;
    unsigned shift = 0;
    for (;; shift += 7) {
        const unsigned char b = *p++;
        n |= std::size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return {reinterpret_cast<const char*>(p), n};
}

void StringPool::Clear()
{
    m_blocks.clear();
    m_capacity.clear();
    m_fill = 0;
    m_used = 0;
}

} // namespace morvane
