#pragma once
// An append-mostly vector stored in fixed blocks: growing never copies the
// elements already stored, so a survey of millions of entries has no
// reallocation peak and references stay valid until clear().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace morvane {

template <typename T, unsigned BlockBits = 14>
class ChunkedVector {
public:
    static constexpr std::size_t kBlockSize = std::size_t(1) << BlockBits;

    ChunkedVector() = default;
    // A moved-from vector is empty (its size goes with its blocks).
    ChunkedVector(ChunkedVector&& other) noexcept
        : m_blocks(std::move(other.m_blocks)), m_size(std::exchange(other.m_size, 0))
    {
        other.m_blocks.clear();
    }
    ChunkedVector& operator=(ChunkedVector&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_blocks = std::move(other.m_blocks);
            other.m_blocks.clear();
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    ~ChunkedVector() { clear(); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T& operator[](std::size_t i) { return m_blocks[i >> BlockBits][i & (kBlockSize - 1)]; }
    const T& operator[](std::size_t i) const { return m_blocks[i >> BlockBits][i & (kBlockSize - 1)]; }
    T& back() { return (*this)[m_size - 1]; }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if ((m_size >> BlockBits) == m_blocks.size())
            m_blocks.push_back(static_cast<T*>(::operator new(sizeof(T) * kBlockSize, std::align_val_t(alignof(T)))));
        T* slot = &m_blocks[m_size >> BlockBits][m_size & (kBlockSize - 1)];
        new (slot) T(std::forward<Args>(args)...);
        ++m_size;
        return *slot;
    }
    void push_back(const T& value) { emplace_back(value); }

    void clear()
    {
        for (std::size_t i = 0; i < m_size; ++i)
            (*this)[i].~T();
        for (T* block : m_blocks)
            ::operator delete(block, std::align_val_t(alignof(T)));
        m_blocks.clear();
        m_size = 0;
    }

private:
    std::vector<T*> m_blocks;
    std::size_t m_size = 0;
};

} // namespace morvane
