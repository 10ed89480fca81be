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
#include <libdeflate.h>
#include <random>
#include <zlib.h>

namespace {

using namespace hall;
using Bytes = std::vector<std::uint8_t>;

const std::shared_ptr<const CipherProfile>& Profile() {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

// Small numbers and letters drawn at random from a short set: about 2:1 under deflate, nearly all
// of it short matches and literals, the slowest kind of stream to inflate.
Bytes Body(std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned r = rng();
        body[i] = static_cast<std::uint8_t>(i % 8 < 4 ? r % 4 : "player_name_"[r % 12]);
    }
    return body;
}

// Rows as game records carry them: a user id, a score, a name in UTF-16 padded with zeros to 32
// characters, two small flags. About 7:1 under deflate, long matches.
Bytes Rows(std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    const char* names[] = {"alice", "bob", "carol", "dmitri", "eve", "frank"};
    Bytes rows;
    while (rows.size() < size) {
        const std::uint32_t id = 10000 + rng() % 5000;
        const std::uint64_t score = rng() % 100000;
        for (int i = 0; i < 4; ++i)
            rows.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        for (int i = 0; i < 8; ++i)
            rows.push_back(static_cast<std::uint8_t>(score >> (8 * i)));
        const std::string name = names[rng() % 6];
        for (std::size_t i = 0; i < 32; ++i) {
            rows.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
            rows.push_back(0);
        }
        rows.push_back(static_cast<std::uint8_t>(rng() % 3));
        rows.push_back(0);
        rows.push_back(static_cast<std::uint8_t>(rng() % 2));
        rows.push_back(0);
    }
    rows.resize(size);
    return rows;
}

// Random bytes: deflate keeps them as stored blocks, which an inflater copies. Stored, they grow by
// 11 bytes, so 8169 is the largest random body a packet can carry.
Bytes Random(std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    Bytes body(size);
    for (std::uint8_t& b : body)
        b = static_cast<std::uint8_t>(rng());
    return body;
}

void CompressedSizeArgs(benchmark::internal::Benchmark* b) {
    for (const int size : {1024, 4096, 8180}) {
        b->Arg(size);
    }
}

void RandomSizeArgs(benchmark::internal::Benchmark* b) {
    for (const int size : {1024, 4096, 8169}) {
        b->Arg(size);
    }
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
    const std::pair<const char*, const char*> kinds[] = {
        {"", ""}, {"Rows", "record rows, "}, {"Random", "random bytes, "}};
    for (const auto& [suffix, kind] : kinds) {
        const bool random = std::string(suffix) == "Random";
        for (const char* size : {"1024", "4096", random ? "8169" : "8180"}) {
            const std::string at = std::string(suffix) + "/" + size;
            r.Check("compressed encode, " + std::string(kind) + size + " bytes: zlib compress time / ours",
                    benchtarget::Ratio("BM_ZlibCompress" + at, "BM_Encode" + at), 2.0, true, "x");
            r.Check("compressed decode, " + std::string(kind) + size + " bytes: zlib uncompress time / ours",
                    benchtarget::Ratio("BM_ZlibUncompress" + at, "BM_Decode" + at), 2.0, true, "x");
            // Not targets: the codec's inflate step without the cipher, and what the library alone
            // reaches on the same bytes (no cipher, no codec), the most the codec's decode could show.
            r.Check("  inflate step alone: zlib uncompress time / ours, " + std::string(kind) + size +
                        " bytes",
                    benchtarget::Ratio("BM_ZlibUncompress" + at, "BM_InflateBody" + at), 2.0, true, "x");
            r.Check("  ceiling: zlib uncompress time / libdeflate alone, " + std::string(kind) + size +
                        " bytes",
                    benchtarget::Ratio("BM_ZlibUncompress" + at, "BM_LibdeflateAlone" + at), 2.0, true, "x");
        }
    }
    return true;
}();

// A running connection: the first packet has been sent.
struct Running {
    Encrypt client{Profile()};
    Running() { PacketCodec::Encode(client, 1, 1, {}); }
};

using MakeBody = Bytes (*)(std::size_t);

void EncodeLoop(benchmark::State& state, MakeBody make, const char* name) {
    const Bytes body = make(static_cast<std::size_t>(state.range(0)));
    Running c;
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PacketCodec::Encode(c.client, 100, 1, body));
    }
    Report(state, body.size(), start, name);
}

void BM_Encode(benchmark::State& state) {
    EncodeLoop(state, Body, "BM_Encode");
}
void BM_EncodeRows(benchmark::State& state) {
    EncodeLoop(state, Rows, "BM_EncodeRows");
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
void DecodeLoop(benchmark::State& state, bool plain, MakeBody make, const char* name) {
    const Bytes body = make(static_cast<std::size_t>(state.range(0)));
    ServerEncrypt server(Profile());
    const Bytes wire =
        plain ? PacketCodec::EncodeFrame(server, 100, 1, body, 0) : PacketCodec::Encode(server, 100, 1, body);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        Encrypt client(Profile());
        DecodedPacket got = PacketCodec::Decode(client, wire);
        benchmark::DoNotOptimize(got.body.data());
    }
    Report(state, body.size(), start, name);
}

void BM_Decode(benchmark::State& state) {
    DecodeLoop(state, false, Body, "BM_Decode");
}
void BM_DecodeRows(benchmark::State& state) {
    DecodeLoop(state, false, Rows, "BM_DecodeRows");
}
void BM_EncodeRandom(benchmark::State& state) {
    EncodeLoop(state, Random, "BM_EncodeRandom");
}
void BM_DecodeRandom(benchmark::State& state) {
    DecodeLoop(state, false, Random, "BM_DecodeRandom");
}
void BM_DecodeFrame(benchmark::State& state) {
    DecodeLoop(state, true, Body, "BM_DecodeFrame");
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

void ZlibCompressLoop(benchmark::State& state, MakeBody make, const char* name) {
    const Bytes body = make(static_cast<std::size_t>(state.range(0)));
    Bytes out(compressBound(body.size()));
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        uLongf size = out.size();
        compress(out.data(), &size, body.data(), body.size());
        benchmark::DoNotOptimize(size);
    }
    Report(state, body.size(), start, name);
}

void BM_ZlibCompress(benchmark::State& state) {
    ZlibCompressLoop(state, Body, "BM_ZlibCompress");
}
void BM_ZlibCompressRows(benchmark::State& state) {
    ZlibCompressLoop(state, Rows, "BM_ZlibCompressRows");
}

void ZlibUncompressLoop(benchmark::State& state, MakeBody make, const char* name) {
    const Bytes body = make(static_cast<std::size_t>(state.range(0)));
    const Bytes zipped = Compress::CompressBytes(body);
    Bytes out(body.size() + 1);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, zipped.data(), zipped.size());
        benchmark::DoNotOptimize(size);
    }
    Report(state, body.size(), start, name);
}

void BM_ZlibUncompress(benchmark::State& state) {
    ZlibUncompressLoop(state, Body, "BM_ZlibUncompress");
}
void BM_ZlibUncompressRows(benchmark::State& state) {
    ZlibUncompressLoop(state, Rows, "BM_ZlibUncompressRows");
}
void BM_ZlibCompressRandom(benchmark::State& state) {
    ZlibCompressLoop(state, Random, "BM_ZlibCompressRandom");
}
void BM_ZlibUncompressRandom(benchmark::State& state) {
    ZlibUncompressLoop(state, Random, "BM_ZlibUncompressRandom");
}

// libdeflate called directly on the bytes zlib's row inflates: one decompressor, the output room
// allocated once, no cipher, no copy. The codec's decode cannot beat this.
void LibdeflateLoop(benchmark::State& state, MakeBody make, const char* name) {
    const Bytes body = make(static_cast<std::size_t>(state.range(0)));
    const Bytes zipped = Compress::CompressBytes(body);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    Bytes out(body.size() + 1);
    const double start = benchtarget::CpuNow();
    for (auto _ : state) {
        std::size_t size = 0;
        libdeflate_zlib_decompress(inflater, zipped.data(), zipped.size(), out.data(), out.size(), &size);
        benchmark::DoNotOptimize(size);
    }
    Report(state, body.size(), start, name);
    libdeflate_free_decompressor(inflater);
}
// The codec's inflate step alone (the cipher left out): the bytes zlib's row inflates.
void InflateLoop(benchmark::State& state, MakeBody make, const char* name) {
    const Bytes body = make(static_cast<std::size_t>(state.range(0)));
    const Bytes zipped = Compress::CompressBytes(body);
    const double start = benchtarget::CpuNow();
    for (auto _ : state)
        benchmark::DoNotOptimize(PacketCodec::InflateBody(zipped));
    Report(state, body.size(), start, name);
}
void BM_InflateBody(benchmark::State& state) {
    InflateLoop(state, Body, "BM_InflateBody");
}
void BM_InflateBodyRows(benchmark::State& state) {
    InflateLoop(state, Rows, "BM_InflateBodyRows");
}
void BM_InflateBodyRandom(benchmark::State& state) {
    InflateLoop(state, Random, "BM_InflateBodyRandom");
}
void BM_LibdeflateAlone(benchmark::State& state) {
    LibdeflateLoop(state, Body, "BM_LibdeflateAlone");
}
void BM_LibdeflateAloneRows(benchmark::State& state) {
    LibdeflateLoop(state, Rows, "BM_LibdeflateAloneRows");
}
void BM_LibdeflateAloneRandom(benchmark::State& state) {
    LibdeflateLoop(state, Random, "BM_LibdeflateAloneRandom");
}

BENCHMARK(BM_Memcpy)->Apply(SizeArgs);
BENCHMARK(BM_EncryptBuffer)->Apply(SizeArgs);
BENCHMARK(BM_EncodeFrame)->Apply(SizeArgs);
BENCHMARK(BM_DecodeFrame)->Apply(SizeArgs);
BENCHMARK(BM_Encode)->Apply(SizeArgs);
BENCHMARK(BM_ZlibCompress)->Apply(SizeArgs);
BENCHMARK(BM_Decode)->Apply(SizeArgs);
BENCHMARK(BM_ZlibUncompress)->Apply(SizeArgs);
BENCHMARK(BM_EncodeRows)->Apply(CompressedSizeArgs);
BENCHMARK(BM_ZlibCompressRows)->Apply(CompressedSizeArgs);
BENCHMARK(BM_DecodeRows)->Apply(CompressedSizeArgs);
BENCHMARK(BM_ZlibUncompressRows)->Apply(CompressedSizeArgs);
BENCHMARK(BM_InflateBody)->Apply(CompressedSizeArgs);
BENCHMARK(BM_InflateBodyRows)->Apply(CompressedSizeArgs);
BENCHMARK(BM_InflateBodyRandom)->Apply(RandomSizeArgs);
BENCHMARK(BM_LibdeflateAlone)->Apply(CompressedSizeArgs);
BENCHMARK(BM_LibdeflateAloneRows)->Apply(CompressedSizeArgs);
BENCHMARK(BM_EncodeRandom)->Apply(RandomSizeArgs);
BENCHMARK(BM_ZlibCompressRandom)->Apply(RandomSizeArgs);
BENCHMARK(BM_DecodeRandom)->Apply(RandomSizeArgs);
BENCHMARK(BM_ZlibUncompressRandom)->Apply(RandomSizeArgs);
BENCHMARK(BM_LibdeflateAloneRandom)->Apply(RandomSizeArgs);

} // namespace
