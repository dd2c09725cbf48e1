// The device link's cost over loopback: a small remote call and a 200 KiB CeRapiInvoke answer
// against a real emulator, each beside a raw loopback TCP exchange of the same sizes made in the
// same run. The difference is the protocol's own overhead per call (target: at most 0.05 ms). The
// raw exchange waits for bytes as the link does (SpinUntilReadable for a while, then asleep), so
// the difference is the protocol's and not that of how the two sides wait.

#include "EmulatorFixture.h"
#include "RAPIDLL.h"
#include "WireSocket.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace link = gd::activesync;

// Sizes on the wire: the frames librapi and ceemu exchange for these calls.
constexpr std::size_t kSmallRequest = 12 + 4 + 2; // GetFileAttributes("\")
constexpr std::size_t kSmallReply = 12 + 4 + 4; // error, attributes
constexpr std::size_t kBigRequest = 12 + 4 + 46 + 4 + 14 + 4 + 1; // Invoke(module, "TestBig")
constexpr std::size_t kBigReply = 12 + 4 + 4 + 4 + 200 * 1024;

struct Device {
    std::unique_ptr<QTemporaryDir> temp;
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<CRAPIDLL> rapi;
    bool ok = false;
};

Device& TheDevice()
{
    static Device device = [] {
        Device d;
        d.temp = std::make_unique<QTemporaryDir>();
        ::setenv("TMPDIR", d.temp->path().toLocal8Bit().constData(), 1);
        d.emu = std::make_unique<EmulatorProcess>();
        if (!d.emu->Start())
            return d;
        d.emu->UseAsDevice(10000);
        QFile::copy(QStringLiteral(GD_TEST_MODULE), d.emu->HostPath("\\Windows\\TestModule.dll"));
        d.rapi = std::make_unique<CRAPIDLL>(EmulatorProcess::RapiLibraryPath());
        d.ok = d.rapi->Load() && d.rapi->CeRapiInit() >= 0;
        return d;
    }();
    return device;
}

// A loopback TCP peer that answers every request of `in` bytes with `out` bytes.
class RawPeer {
public:
    RawPeer(std::size_t in, std::size_t out)
        : m_in(in)
        , m_out(out)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_thread = std::thread([this] { Serve(); });
        m_client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const int one = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawPeer()
    {
        ::shutdown(m_client, SHUT_RDWR);
        ::close(m_client);
        m_thread.join();
        ::close(m_listen);
    }
    // One exchange, as the desktop does it: send the request, read the whole answer.
    bool Exchange(std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply)
    {
        return Write(m_client, request.data(), m_in) && Read(m_client, reply.data(), m_out, link::kAnswerSpin);
    }

private:
    // Reads n bytes as the link does: looks for the first ones for `spin`, for each later part
    // for kRestSpin, before it sleeps until they come.
    static bool Read(int fd, std::uint8_t* p, std::size_t n, std::chrono::microseconds spin)
    {
        bool begun = false;
        while (n) {
            const ssize_t got = ::recv(fd, p, n, MSG_DONTWAIT);
            if (got > 0) {
                p += got;
                n -= static_cast<std::size_t>(got);
                begun = true;
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            if (!link::SpinUntilReadable(fd, link::Clock::now() + (begun ? link::kRestSpin : spin))) {
                pollfd ready { fd, POLLIN, 0 };
                ::poll(&ready, 1, -1);
            }
        }
        return true;
    }
    static bool Write(int fd, const std::uint8_t* p, std::size_t n)
    {
        while (n) {
            const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            p += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }
    void Serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<std::uint8_t> in(m_in), out(m_out, 0x5A);
        while (Read(fd, in.data(), m_in, link::kNextRequestSpin) && Write(fd, out.data(), m_out)) { }
        ::close(fd);
    }
    std::size_t m_in;
    std::size_t m_out;
    int m_listen = -1;
    int m_client = -1;
    std::thread m_thread;
};

void BM_RapiSmallCall(benchmark::State& state)
{
    Device& d = TheDevice();
    if (!d.ok) {
        state.SkipWithError("no emulator");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(d.rapi->CeGetFileAttributes(u"\\"));
}
BENCHMARK(BM_RapiSmallCall)->UseRealTime();

void BM_RawTcpSmallExchange(benchmark::State& state)
{
    RawPeer peer(kSmallRequest, kSmallReply);
    std::vector<std::uint8_t> request(kSmallRequest, 1), reply(kSmallReply);
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.Exchange(request, reply));
}
BENCHMARK(BM_RawTcpSmallExchange)->UseRealTime();

void BM_RapiInvoke200K(benchmark::State& state)
{
    Device& d = TheDevice();
    if (!d.ok) {
        state.SkipWithError("no emulator");
        return;
    }
    for (auto _ : state) {
        DWORD size = 0;
        BYTE* out = nullptr;
        if (d.rapi->CeRapiInvoke(u"\\Windows\\TestModule.dll", u"TestBig", 0, nullptr, &size, &out, nullptr, 0) < 0
            || size != 200 * 1024) {
            state.SkipWithError("invoke failed");
            break;
        }
        LocalFree(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 200 * 1024);
}
BENCHMARK(BM_RapiInvoke200K)->UseRealTime();

void BM_RawTcp200KExchange(benchmark::State& state)
{
    RawPeer peer(kBigRequest, kBigReply);
    std::vector<std::uint8_t> request(kBigRequest, 1), reply(kBigReply);
    for (auto _ : state) {
        benchmark::DoNotOptimize(peer.Exchange(request, reply));
        // The desktop copies the answer into a buffer the caller owns; so does this baseline.
        auto* copy = static_cast<std::uint8_t*>(std::malloc(200 * 1024));
        std::memcpy(copy, reply.data() + 24, 200 * 1024);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 200 * 1024);
}
BENCHMARK(BM_RawTcp200KExchange)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
