#pragma once
// Names of a survey, packed end to end in large blocks: one allocation per
// megabyte instead of one per name. A NameRef stays valid until clear().
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane {

struct NameRef {
    std::uint32_t block = 0;
    std::uint32_t offset = 0; // a varint length, then the bytes
};

class StringPool {
public:
    NameRef Add(std::string_view text);
    std::string_view Get(NameRef ref) const;
    void Clear();
    std::size_t BytesUsed() const { return m_used; }

private:
    static constexpr std::size_t kBlockBytes = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::size_t> m_capacity;
    std::size_t m_fill = 0; // bytes used in the last block
    std::size_t m_used = 0;
};

} // namespace morvane
