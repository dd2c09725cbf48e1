// Runs a fuzz target without libFuzzer (GCC builds, ctest). Usage:
//   <target> [--random N] [--dict FILE] [FILE | FOLDER]...
// Every file named (a folder: every file in it, in name order) is run once; then N inputs made
// from a fixed seed: random bytes and, when files were given, those files changed in a few
// places (bits flipped, bytes set to edge values, cut, parts removed or repeated, words of the
// dictionary put in; FILE is in libFuzzer's dictionary format). The same arguments give the
// same inputs, and an input that brings the target down is written to fuzz-crash.bin in the
// current folder first, to be replayed with the target alone and added to the corpus.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Declared here and defined by whichever fuzz target this driver is linked with; the driver only
// feeds it inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Random inputs get 0 to 95 bytes, since RandomBytes takes its draw modulo this value.
constexpr std::size_t kMaxRandomSize = 96;
// A changed input is cut to 1,048,576 bytes after its changes, whatever the size of the seed it
// came from.
constexpr std::size_t kMaxChangedSize = 1 << 20;

// The input being run, for the signal handler.
const std::uint8_t* g_current = nullptr;
// Run sets this and g_current together before every call, so the handler saves exactly the input
// in flight; before the first Run both are empty and the handler writes an empty file.
std::size_t g_currentSize = 0;

// Uses plain file descriptors rather than streams because it runs as a signal handler in the
// middle of a crash.
void SaveCurrentInput(int signal)
{
    // O_TRUNC replaces the file left by an earlier crash, so it always holds the latest failing
    // input only.
    const int fd = ::open("fuzz-crash.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // write may take fewer bytes than asked, so it loops; it stops on an error or a zero write
        // instead of spinning inside the handler.
        for (std::size_t done = 0; done < g_currentSize;) {
            const ssize_t n = ::write(fd, g_current + done, g_currentSize - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // The note is printed only when the file could be opened; sizeof note - 1 leaves out the
        // terminating NUL.
        constexpr char note[] = "\nThe failing input is in fuzz-crash.bin\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note, sizeof note - 1);
    }
    // Putting the default action back and raising the signal again lets the process end as that
    // signal would have ended it, so the exit status still shows the crash.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Records the input for the handler before calling the target; the target's return value is
// ignored.
void Run(const Bytes& input)
{
    g_current = input.data();
    g_currentSize = input.size();
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty input rather
// than an error.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Value of one hexadecimal digit in either case, e.g. 'c' or 'C' gives 12; -1 for any other
// character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The quoted words of a dictionary: `name="value"` or `"value"` lines with \\, \" and \xNN;
// lines starting with '#' are comments.
std::vector<Bytes> ReadDictionary(const char* path)
{
    // A dictionary that cannot be opened gives no words.
    std::vector<Bytes> words;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The word lies between the first and the last quote, so a leading name= is skipped and an
        // escaped \" inside the word does not end it.
        const auto first = line.find('"');
        const auto last = line.rfind('"');
        // Only a '#' in the very first column makes a comment; a line with a single quote is
        // skipped, while "" yields an empty word.
        if (line.starts_with('#') || first == std::string::npos || last <= first)
            continue;
        Bytes word;
        for (auto i = first + 1; i < last; ++i) {
            // \xNN needs both digits before the closing quote, e.g. "\x4A" gives 0x4A; "\x4" falls
            // to the next branch and gives the two bytes x and 4.
            if (line[i] == '\\' && i + 1 < last && line[i + 1] == 'x' && i + 3 < last && HexDigit(line[i + 2]) >= 0
                && HexDigit(line[i + 3]) >= 0) {
                word.push_back(static_cast<std::uint8_t>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3])));
                // Together with the loop's ++i, this steps over the backslash, the x and both
                // digits.
                i += 3;
            } else if (line[i] == '\\' && i + 1 < last) {
                word.push_back(static_cast<std::uint8_t>(line[++i]));
            } else {
                word.push_back(static_cast<std::uint8_t>(line[i]));
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Holds the only random engine of the driver, so every input, and every seed choice in main, comes
// from one sequence fixed by its seed.
class Changer {
public:
    explicit Changer(std::vector<Bytes> words)
        : m_words(std::move(words))
    {
    }

    // Size and contents are drawn from the same engine.
    Bytes RandomBytes()
    {
        Bytes bytes(m_random() % kMaxRandomSize);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(m_random());
        return bytes;
    }

    // Works on a copy of the seed and applies 1 to 4 changes in a row.
    Bytes Changed(Bytes bytes)
    {
        for (std::uint32_t changes = 1 + m_random() % 4; changes > 0; --changes)
            ChangeOnce(bytes);
        if (bytes.size() > kMaxChangedSize)
            bytes.resize(kMaxChangedSize);
        return bytes;
    }

    // Lets main draw from the same sequence when it picks a seed.
    std::uint32_t Next() { return m_random(); }

private:
    // Returns an index in [0, size + extra); extra = 1 also allows the end as an insertion point.
    // size + extra must not be zero.
    std::size_t Position(const Bytes& bytes, std::size_t extra = 0) { return m_random() % (bytes.size() + extra); }

    void ChangeOnce(Bytes& bytes)
    {
        static constexpr std::uint8_t kEdgeBytes[] = { 0x00, 0x01, 0x7F, 0x80, 0xFF };
        static constexpr std::uint32_t kEdgeWords[] = { 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000 };
        const std::uint32_t kind = m_random() % 7;
        // Kinds 0 to 4 call Position without extra, which needs at least one byte, so an empty
        // input just gains one random byte; kinds 5 and 6 use extra 1 and work on it as is.
        if (bytes.empty() && kind < 5) {
            bytes.push_back(static_cast<std::uint8_t>(m_random()));
            return;
        }
        switch (kind) {
        case 0:
            bytes[Position(bytes)] ^= static_cast<std::uint8_t>(1u << (m_random() % 8));
            break;
        case 1:
            bytes[Position(bytes)] = kEdgeBytes[m_random() % std::size(kEdgeBytes)];
            break;
        case 2:
            // Keeps 0 to size - 1 bytes, so this always shortens the input.
            bytes.resize(Position(bytes));
            break;
        case 3: {
            const std::size_t from = Position(bytes);
            // Removes 0 to size - from bytes starting at from; e.g. with size 10 and from 7, 0 to
            // 3 bytes go.
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + m_random() % (bytes.size() - from + 1)));
            break;
        }
        case 4: {
            const std::size_t from = Position(bytes);
            // The part is copied out first because inserting a range of the same vector into
            // itself would use iterators invalidated by the insertion.
            const Bytes part(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + m_random() % (bytes.size() - from + 1)));
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(Position(bytes, 1)), part.begin(), part.end());
            break;
        }
        case 5: {
            // The word is written little-endian, overwriting bytes where they exist and appending
            // past the end; e.g. 0x10000 at 4 in 6 bytes sets bytes 4 and 5 to 00 00, then appends
            // 01 00, giving 8 bytes.
            const std::uint32_t word = kEdgeWords[m_random() % std::size(kEdgeWords)];
            const std::size_t at = Position(bytes, 1);
            for (std::size_t i = 0; i < 4; ++i) {
                const auto b = static_cast<std::uint8_t>(word >> (8 * i));
                if (at + i < bytes.size())
                    bytes[at + i] = b;
                else
                    bytes.push_back(b);
            }
            break;
        }
        // Without a dictionary this change does nothing. Otherwise a word is either inserted or
        // written over the bytes at the position, growing the input when it reaches past the end.
        default: {
            if (m_words.empty())
                break;
            const Bytes& word = m_words[m_random() % m_words.size()];
            const std::size_t at = Position(bytes, 1);
            if (m_random() % 2) {
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), word.begin(), word.end());
            } else {
                bytes.resize(std::max(bytes.size(), at + word.size()));
                std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        }
        }
    }

    // A fixed seed makes runs with the same arguments repeat the same inputs.
    std::mt19937 m_random { 12345 };
    std::vector<Bytes> m_words;
};

} // namespace

int main(int argc, char** argv)
{
    // Handlers are installed before any input runs, so a crash on a named file is saved as well.
    for (const int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE })
        std::signal(signal, SaveCurrentInput);

    long random = 0;
    std::vector<Bytes> words;
    std::vector<Bytes> seeds;
    // Arguments are handled in order, and each file runs as soon as its argument is reached; an
    // option given last, without its value, is taken as a file name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--random") == 0 && i + 1 < argc) {
            // A value that is not a number, or is negative, gives no random inputs; a later
            // --random overrides an earlier one.
            random = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        if (std::strcmp(argv[i], "--dict") == 0 && i + 1 < argc) {
            // A later --dict replaces the words of an earlier one.
            words = ReadDictionary(argv[++i]);
            continue;
        }
        std::vector<std::filesystem::path> files;
        // Only regular files directly inside the folder are taken; sorting fixes their order
        // across systems.
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const auto& file : files) {
            // Every file run becomes a seed, an empty one included.
            seeds.push_back(ReadFile(file));
            Run(seeds.back());
        }
    }

    Changer changer(std::move(words));
    // Inputs 0, 3, 6 and so on are random bytes and the others are changed copies of a seed; with
    // no seeds every input is random.
    for (long n = 0; n < random; ++n) {
        if (seeds.empty() || n % 3 == 0)
            Run(changer.RandomBytes());
        else
            Run(changer.Changed(seeds[changer.Next() % seeds.size()]));
    }
    // Exits 0 whatever the target returns; a failure shows only as a signal.
    return 0;
}
