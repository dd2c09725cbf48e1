// Runs a fuzz target without libFuzzer (GCC builds): every file named on the command line,
// then --random N inputs made from a fixed seed, half of them starting with a valid header.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    long random = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--random") == 0 && i + 1 < argc) {
            random = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::mt19937 generator(12345);
    for (long n = 0; n < random; ++n) {
        std::vector<std::uint8_t> bytes(generator() % 96);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(generator());
        if (n % 2 && bytes.size() >= 12) {
            const std::uint32_t body = static_cast<std::uint32_t>(8 + generator() % (bytes.size() - 3));
            std::memcpy(bytes.data(), &body, 4); // little-endian machines only, as is the build
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
