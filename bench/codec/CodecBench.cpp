// The packet codec beside memcpy and plain zlib on the same bodies. Sizes: 0, 16, 256, 1023 (largest
// plain), 1024 (smallest compressed), 4096, 8180 (largest). "Encode"/"Decode" take the codec's own
// path (compressed from 1024 bytes on); "EncodeFrame"/"DecodeFrame" send every body plain, the
// cipher's cost alone.

#include "../TargetReport.h"
#include "gamenet/Compress.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ServerEncrypt.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <zlib.h>

namespace {

using namespace hall;
using Bytes = std::vector<std::uint8_t>;

const std::shared_ptr<const CipherProfile>& Profile() {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

// Record-like data: small numbers and repeated text compress about 3:1, as game records do.
Bytes Body(std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned r = rng();
        body[i] = static_cast<std::uint8_t>(i % 8 < 4 ? r % 4 : "player_name_"[r % 12]);
    }
    return body;
}

void SizeArgs(benchmark::internal::Benchmark* b) {
    for (const int size : {0, 16, 256, 1023, 1024, 4096, 8180}) {
        b->Arg(size);
    }
}

void Report(benchmark::State& state, std::size_t bytes, double start, const std::string& name) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (state.iterations() > 0)
        benchtarget::Report::Get().Set(name + "/" + std::to_string(state.range(0)),
                                       (benchtarget::CpuNow() - start) /
                                           static_cast<double>(state.iterations()));
}

// Compressed bodies: the codec against plain zlib on the same bytes, both ways.
const bool g_targets = [] {
    benchtarget::Report& r = benchtarget::Report::Get();
    for (const char* size : {"1024", "4096", "8180"}) {
        r.Check(std::string("compressed encode, ") + size + " bytes: zlib compress time / ours",
                benchtarget::Ratio(std::string("BM_ZlibCompress/") + size, std::string("BM_Encode/") + size),
                2.0, true, "x");
        r.Check(
            std::string("compressed decode, ") + size + " bytes: zlib uncompress time / ours",
            benchtarget::Ratio(std::string("BM_ZlibUncompress/") + size, std::string("BM_Decode/") + size),
            2.0, true, "x");
    }
    return true;
}();

// A running connection: the first packet has been sent.
struct Running {
    Encrypt client{Profile()};
    Running() { PacketCodec::Encode(client, 1, 1, {}); }
};

void BM_Encode(benchmark::State& state) {
    const Bytes body = Body(static_cast<std::size_t>(state.range(0)));
    Running c;
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PacketCodec::Encode(c.client, 100, 1, body));
    }
    Report(state, body.size(), start, __func__);
}

// The cipher alone, in place in one packet buffer (no allocation, no copy).
void BM_EncryptBuffer(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Running c;
    std::vector<std::uint8_t> buffer(8192 + 4);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        c.client.EncryptBuffer(buffer, static_cast<std::uint16_t>(12 + size));
        benchmark::ClobberMemory();
    }
    Report(state, size, start, __func__);
}

void BM_EncodeFrame(benchmark::State& state) {
    const Bytes body = Body(static_cast<std::size_t>(state.range(0)));
    Running c;
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PacketCodec::EncodeFrame(c.client, 100, 1, body, 0));
    }
    Report(state, body.size(), start, __func__);
}

// Each iteration deciphers with a fresh client state the packet a fresh server enciphered, so every
// decode (and inflate) is a real one.
void DecodeLoop(benchmark::State& state, bool plain) {
    const Bytes body = Body(static_cast<std::size_t>(state.range(0)));
    ServerEncrypt server(Profile());
    const Bytes wire =
        plain ? PacketCodec::EncodeFrame(server, 100, 1, body, 0) : PacketCodec::Encode(server, 100, 1, body);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        Encrypt client(Profile());
        DecodedPacket got = PacketCodec::Decode(client, wire);
        benchmark::DoNotOptimize(got.body.data());
    }
    Report(state, body.size(), start, plain ? "BM_DecodeFrame" : "BM_Decode");
}

void BM_Decode(benchmark::State& state) {
    DecodeLoop(state, false);
}
void BM_DecodeFrame(benchmark::State& state) {
    DecodeLoop(state, true);
}

void BM_Memcpy(benchmark::State& state) {
    const Bytes body = Body(static_cast<std::size_t>(state.range(0)));
    // Half a page in: a target just 4 KiB past the source makes the copy a pathological case of
    // this machine's string moves, which says nothing about the codec.
    Bytes target(body.size() + 4096);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        std::memcpy(target.data() + 2048, body.data(), body.size());
        benchmark::ClobberMemory();
    }
    Report(state, body.size(), start, __func__);
}

void BM_ZlibCompress(benchmark::State& state) {
    const Bytes body = Body(static_cast<std::size_t>(state.range(0)));
    Bytes out(compressBound(body.size()));
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        uLongf size = out.size();
        compress(out.data(), &size, body.data(), body.size());
        benchmark::DoNotOptimize(size);
    }
    Report(state, body.size(), start, __func__);
}

void BM_ZlibUncompress(benchmark::State& state) {
    const Bytes body = Body(static_cast<std::size_t>(state.range(0)));
    const Bytes zipped = Compress::CompressBytes(body);
    Bytes out(body.size() + 1);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, zipped.data(), zipped.size());
        benchmark::DoNotOptimize(size);
    }
    Report(state, body.size(), start, __func__);
}

BENCHMARK(BM_Memcpy)->Apply(SizeArgs);
BENCHMARK(BM_EncryptBuffer)->Apply(SizeArgs);
BENCHMARK(BM_EncodeFrame)->Apply(SizeArgs);
BENCHMARK(BM_DecodeFrame)->Apply(SizeArgs);
BENCHMARK(BM_Encode)->Apply(SizeArgs);
BENCHMARK(BM_ZlibCompress)->Apply(SizeArgs);
BENCHMARK(BM_Decode)->Apply(SizeArgs);
BENCHMARK(BM_ZlibUncompress)->Apply(SizeArgs);

} // namespace
