#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace imageloader {

// The bytes of a response body, up to a cap that also bounds the memory it holds: the buffer
// grows by doubling but never beyond the cap, however the body arrives (with a length or in
// chunks). A release hook, when set, runs once as the buffer is destroyed (on whichever thread
// lets go of it), so that an owner can count the bodies still held.
class BodyBuffer {
public:
    explicit BodyBuffer(std::size_t cap) : m_cap(cap) {}
    ~BodyBuffer();
    BodyBuffer(const BodyBuffer&) = delete;
    BodyBuffer& operator=(const BodyBuffer&) = delete;

    void setReleaseHook(std::function<void()> hook) { m_release = std::move(hook); }

    // Appends, or refuses (false, nothing appended) when the body would pass the cap.
    bool append(const char* data, std::size_t length);

    std::string_view bytes() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

private:
    std::size_t m_cap;
    std::unique_ptr<char[]> m_data;
    std::size_t m_size{0};
    std::size_t m_capacity{0};
    std::function<void()> m_release;
};

} // namespace imageloader
