/*
 * Finds the version note in an ELF file on disk. The whole file is mapped read-only, the 64-bit
 * ELF header is checked, and the section header table is walked. Each note section is scanned for
 * a note whose type, owner name and description size all match the version note, and the first
 * match found is returned. Reads are checked against the mapped size, so a short or damaged file
 * gives nothing instead of reading outside the mapping.
 */
#include "VersionNote.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <span>

namespace gd::desktop {
namespace {

// Read-only view of a whole file, unmapped on destruction.
class MappedFile {
public:
    // The span stays empty when the open fails, the path is not a regular file, the size is zero
    // (mmap rejects a zero length) or the mapping fails. The descriptor is closed once mapping is
    // done, because the mapping stays valid without it.
    explicit MappedFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED)
                m_bytes = { static_cast<const unsigned char*>(p), static_cast<size_t>(st.st_size) };
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        // An empty span means nothing was mapped, so there is nothing to unmap.
        if (!m_bytes.empty())
            ::munmap(const_cast<unsigned char*>(m_bytes.data()), m_bytes.size());
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const unsigned char> bytes() const { return m_bytes; }

private:
    std::span<const unsigned char> m_bytes;
};

template <typename T> bool ReadAt(std::span<const unsigned char> file, std::uint64_t offset, T& out)
{
    // The offset is tested first so that size minus offset cannot wrap. For example, size 100,
    // offset 90 and a 16-byte T leave 10 bytes, which is too few, so the read fails.
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

std::optional<VersionNoteDesc> FindInNotes(std::span<const unsigned char> notes)
{
    std::size_t pos = 0;
    // Scanning stops once fewer bytes remain than a 12-byte note header needs.
    while (notes.size() - pos >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr hdr {};
        std::memcpy(&hdr, notes.data() + pos, sizeof hdr);
        const std::size_t nameOff = pos + sizeof hdr;
        // Name and description are each padded to 4 bytes. For the version note, pos 0 gives
        // nameOff 12; the 13-byte owner (with its NUL) pads to 16, so descOff is 28; the 16-byte
        // description gives next 44.
        const std::size_t descOff = nameOff + ((hdr.n_namesz + 3u) & ~3u);
        const std::size_t next = descOff + ((hdr.n_descsz + 3u) & ~3u);
        if (hdr.n_namesz > notes.size() || hdr.n_descsz > notes.size() || next > notes.size())
            return std::nullopt;
        if (hdr.n_type == kVersionNoteType && hdr.n_namesz == sizeof kVersionNoteOwner
            && hdr.n_descsz == sizeof(VersionNoteDesc)
            && std::memcmp(notes.data() + nameOff, kVersionNoteOwner, sizeof kVersionNoteOwner) == 0) {
            VersionNoteDesc desc {};
            std::memcpy(&desc, notes.data() + descOff, sizeof desc);
            return desc;
        }
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionNoteDesc> ReadVersionNote(const std::string& elfPath)
{
    const MappedFile file(elfPath);
    const auto bytes = file.bytes();
    Elf64_Ehdr eh {};
    // The header must carry the ELF magic and the 64-bit class, and its section entry size must
    // match Elf64_Shdr, because the loop steps by that size.
    if (!ReadAt(bytes, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64
        || eh.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    for (std::uint32_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh {};
        // If the section table runs past the end of the file, the search ends with nothing.
        if (!ReadAt(bytes, eh.e_shoff + std::uint64_t { i } * sizeof(Elf64_Shdr), sh))
            return std::nullopt;
        // Sections that are not notes, or whose range leaves the file, are skipped. The size test
        // subtracts so that offset plus size cannot overflow.
        if (sh.sh_type != SHT_NOTE || sh.sh_offset > bytes.size() || sh.sh_size > bytes.size() - sh.sh_offset)
            continue;
        if (auto found = FindInNotes(bytes.subspan(sh.sh_offset, sh.sh_size)))
            return found;
    }
    return std::nullopt;
}

} // namespace gd::desktop
