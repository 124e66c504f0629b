#pragma once

// The buffers of a threaded queue, oldest first, in a ring of slots that
// grows (doubling) only when it is full: a queue that a stream passes
// through adds and takes its buffers without allocating, where a deque
// takes and gives back memory every few dozen buffers.
//
// Not thread safe: the queue's mutex guards it.

#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class ZRAVBufferRing
{
public:
    class const_iterator
    {
    public:
        const_iterator(const ZRAVBufferRing* ring, size_t index) : m_ring(ring), m_index(index) {}
        const T& operator*() const { return (*m_ring)[m_index]; }
        const T* operator->() const { return &(*m_ring)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const ZRAVBufferRing* m_ring;
        size_t m_index;
    };

    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }

    T& operator[](size_t index) { return m_slots[(m_head + index) % m_slots.size()]; }
    const T& operator[](size_t index) const { return m_slots[(m_head + index) % m_slots.size()]; }
    T& front() { return (*this)[0]; }
    T& back() { return (*this)[m_count - 1]; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_count); }

    void push_back(T value)
    {
        if (m_count == m_slots.size())
            Grow();
        m_slots[(m_head + m_count) % m_slots.size()] = std::move(value);
        ++m_count;
    }

    void pop_front()
    {
        m_slots[m_head] = T();
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
    }

    // Removes the entry at index; the later ones move up.
    void erase(size_t index)
    {
        for (size_t i = index; i + 1 < m_count; ++i)
            (*this)[i] = std::move((*this)[i + 1]);
        (*this)[m_count - 1] = T();
        --m_count;
    }

    void clear()
    {
        for (size_t i = 0; i < m_count; ++i)
            (*this)[i] = T();
        m_head = 0;
        m_count = 0;
    }

private:
    void Grow()
    {
        std::vector<T> slots(m_slots.empty() ? 32 : m_slots.size() * 2);
        for (size_t i = 0; i < m_count; ++i)
            slots[i] = std::move((*this)[i]);
        m_slots.swap(slots);
        m_head = 0;
    }

    std::vector<T> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
};
