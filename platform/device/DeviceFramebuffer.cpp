/*
 * Passes screen frames from one writer to any number of readers through a memory-mapped file,
 * using a sequence lock. Create makes and maps the file read-write, and Open maps an existing one
 * read-only. The writer makes the header's sequence odd, copies the pixels behind the header,
 * stores width and height, then makes the sequence even. Readers load the sequence, read, and keep
 * the result only when the sequence was even and unchanged, retrying up to 1000 times. Header
 * words that change while the file is mapped go through Load and Store. The magic is written last
 * on creation and checked first on opening.
 */
#include "DeviceFramebuffer.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gd::device {

namespace {

constexpr std::uint32_t kMagic = 0x42464447; // "GDFB"
// Pixels start at this offset; the static_assert below keeps Header at exactly this size.
constexpr std::size_t kHeaderBytes = 32;

struct Header {
    std::uint32_t magic;
    std::uint32_t capacity;
    std::uint32_t sequence;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t reserved[3];
};
static_assert(sizeof(Header) == kHeaderBytes);

Header* HeaderOf(std::uint8_t* base)
{
    return reinterpret_cast<Header*>(base);
}

// atomic_ref over words in the shared mapping: a release Store pairs with an acquire Load in the
// other process, so what was written before the Store is seen after the Load.
std::uint32_t Load(std::uint32_t& field)
{
    return std::atomic_ref<std::uint32_t>(field).load(std::memory_order_acquire);
}
void Store(std::uint32_t& field, std::uint32_t value)
{
    std::atomic_ref<std::uint32_t>(field).store(value, std::memory_order_release);
}

} // namespace

DeviceFramebuffer::~DeviceFramebuffer()
{
    Unmap();
}

// Takes the mapping and leaves the source empty, so the source's destructor unmaps nothing.
DeviceFramebuffer::DeviceFramebuffer(DeviceFramebuffer&& other) noexcept
    : m_base(std::exchange(other.m_base, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_writable(other.m_writable)
{
}

DeviceFramebuffer& DeviceFramebuffer::operator=(DeviceFramebuffer&& other) noexcept
{
    if (this != &other) {
        Unmap();
        m_base = std::exchange(other.m_base, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_writable = other.m_writable;
    }
    return *this;
}

// Resetting both fields lets Unmap run twice, from move-assignment and then the destructor,
// without unmapping again.
void DeviceFramebuffer::Unmap()
{
    if (m_base)
        ::munmap(m_base, m_size);
    m_base = nullptr;
    m_size = 0;
}

DeviceFramebuffer DeviceFramebuffer::Create(const std::string& path, std::uint32_t capacityPixels)
{
    DeviceFramebuffer fb;
    // O_EXCL makes this fail when the file already exists, so an old file is never reused;
    // O_NOFOLLOW refuses a link as the last component.
    desktop::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return fb;
    // For example, 320 x 240 = 76800 pixels gives 32 + 307200 = 307232 bytes.
    const std::size_t size = kHeaderBytes + std::size_t { capacityPixels } * 4;
    // ftruncate fills the new file with zeros, so sequence, width and height start at 0: readers
    // see an even sequence and a 0 x 0 frame until the first Publish.
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        return fb;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (base == MAP_FAILED)
        return fb;
    fb.m_base = static_cast<std::uint8_t*>(base);
    fb.m_size = size;
    fb.m_writable = true;
    Header* h = HeaderOf(fb.m_base);
    h->capacity = capacityPixels;
    // Stored last with release, so a reader whose Load sees the magic also sees the capacity.
    Store(h->magic, kMagic);
    return fb;
}

DeviceFramebuffer DeviceFramebuffer::Open(const std::string& path)
{
    DeviceFramebuffer fb;
    desktop::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st { };
    // The file must hold at least a whole header before the header is read from the mapping.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) < kHeaderBytes)
        return fb;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (base == MAP_FAILED)
        return fb;
    Header* h = static_cast<Header*>(base);
    // Checks the capacity against the real file size. This makes ReadFrame's width x height <=
    // capacity check enough to keep reads inside the mapping.
    if (Load(h->magic) != kMagic || kHeaderBytes + std::size_t { h->capacity } * 4 > size) {
        ::munmap(base, size);
        return fb;
    }
    // m_writable stays false, so Publish refuses on this side.
    fb.m_base = static_cast<std::uint8_t*>(base);
    fb.m_size = size;
    return fb;
}

std::uint32_t DeviceFramebuffer::Capacity() const
{
    return m_base ? HeaderOf(m_base)->capacity : 0;
}

void DeviceFramebuffer::Size(std::uint32_t& width, std::uint32_t& height) const
{
    width = height = 0;
    if (!m_base)
        return;
    Header* h = HeaderOf(m_base);
    // Reads width and height as a pair. An odd sequence or one that moved means a Publish was
    // under way, so it tries again; after 1000 failures both stay 0.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::uint32_t before = Load(h->sequence);
        const std::uint32_t w = Load(h->width);
        const std::uint32_t hh = Load(h->height);
        if (!(before & 1) && Load(h->sequence) == before) {
            width = w;
            height = hh;
            return;
        }
        std::this_thread::yield();
    }
}

bool DeviceFramebuffer::Publish(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    // The 64-bit product cannot wrap: 65536 x 65536 would give 0 in 32 bits and pass the check.
    if (!m_base || !m_writable || std::uint64_t { width } * height > Capacity())
        return false;
    Header* h = HeaderOf(m_base);
    const std::uint32_t seq = Load(h->sequence);
    // Odd first; the release fence keeps the pixel writes from being seen before the odd sequence.
    Store(h->sequence, seq + 1);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(m_base + kHeaderBytes, pixels, std::size_t { width } * height * 4);
    Store(h->width, width);
    Store(h->height, height);
    // Even again, and only after the new width and height, so a reader that sees this value sees
    // the whole frame.
    Store(h->sequence, seq + 2);
    return true;
}

bool DeviceFramebuffer::Snapshot(std::vector<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height) const
{
    // ReadFrame may call this more than once; assign replaces the earlier copy each time, so what
    // remains is the copy from the call that passed.
    return ReadFrame([&](const std::uint32_t* frame, std::uint32_t w, std::uint32_t h) {
        pixels.assign(frame, frame + std::size_t { w } * h);
        width = w;
        height = h;
    });
}

bool DeviceFramebuffer::ReadFrame(
    const std::function<void(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)>& read) const
{
    if (!m_base)
        return false;
    Header* h = HeaderOf(m_base);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::uint32_t before = Load(h->sequence);
        // Odd means the writer is in the middle of a frame.
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        const std::uint32_t w = Load(h->width);
        const std::uint32_t hh = Load(h->height);
        // A size beyond the capacity gives false rather than a read past the mapping.
        if (std::uint64_t { w } * hh > h->capacity)
            return false;
        // The first fence keeps the pixel reads after the sequence and size loads, and the second
        // keeps them before the re-check.
        std::atomic_thread_fence(std::memory_order_acquire);
        read(reinterpret_cast<const std::uint32_t*>(m_base + kHeaderBytes), w, hh);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged sequence means the writer did not touch the frame during read; otherwise
        // the loop calls read again.
        if (Load(h->sequence) == before)
            return true;
    }
    return false;
}

} // namespace gd::device
