#pragma once
// The device screen as shared memory: the emulator draws into it, device code (a module the
// emulator loaded, or a device program it started) copies from it.
//
// File layout: a 32-byte header (magic "GDFB", capacity in pixels, sequence, width, height,
// then zeros) and room for `capacity` pixels of 32 bits (0x00RRGGBB), rows top-down, no
// padding. The writer makes the sequence odd while it draws and even when done; a reader
// copies and retries when the sequence moved, so it never sees half a frame.

#include "UniqueFd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gd::device {

class DeviceFramebuffer {
public:
    DeviceFramebuffer() = default;
    ~DeviceFramebuffer();
    DeviceFramebuffer(DeviceFramebuffer&& other) noexcept;
    DeviceFramebuffer& operator=(DeviceFramebuffer&& other) noexcept;
    DeviceFramebuffer(const DeviceFramebuffer&) = delete;
    DeviceFramebuffer& operator=(const DeviceFramebuffer&) = delete;

    // The emulator's side: a new file with room for capacityPixels.
    static DeviceFramebuffer Create(const std::string& path, std::uint32_t capacityPixels);
    // Device code's side: an existing file, read only.
    static DeviceFramebuffer Open(const std::string& path);

    bool Valid() const { return m_base != nullptr; }
    std::uint32_t Capacity() const;
    // The current size; 0 x 0 when not valid.
    void Size(std::uint32_t& width, std::uint32_t& height) const;
    // Publishes a frame; false when it does not fit the capacity or the buffer is read only.
    bool Publish(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
    // A consistent copy of the current frame.
    bool Snapshot(std::vector<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height) const;
    // Calls read on the current frame where it lies, without a copy, again and again until one
    // call saw a frame the writer left alone meanwhile; only that call's result may be kept
    // (the earlier ones may have seen a frame being drawn). False when none came.
    bool ReadFrame(const std::function<void(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)>&
            read) const;

private:
    void Unmap();
    std::uint8_t* m_base = nullptr;
    std::size_t m_size = 0;
    bool m_writable = false;
};

} // namespace gd::device
