/*
 * Checks core::lzss from both ends: Decode is fed hand-written code streams with known output, and
 * Encoder output is decoded back and compared with its input. Every decode goes through Decoded,
 * which puts a canary after the capacity, so each test also checks that decoding stays inside the
 * buffer it was given. RoundTrip chains Encode and Decoded, using the input's own length as the
 * capacity. The last tests compare encoder settings by output size and check the output limit that
 * Encode accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/lzss.h"

using core::lzss::Decode;
using core::lzss::Encoder;

namespace {

// Seeded, so every run sees the same bytes.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Lines of words made of common syllables, the frequent ones far more frequent:
// repetitive the way documents and scripts are.
std::vector<uint8_t> TextBytes(size_t n, uint32_t seed) {
    static const char* syllables[] = {"in", "stal", "ler", "set", "up", "pro", "gram", "fi", "le", "dis",
                                      "co", "ver", "win", "dow", "re", "gis", "try", "ta", "ble", "con",
                                      "fig", "ur", "a", "tion", "mo", "de", "run", "ti", "me", "sy"};
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    // Builds a vocabulary of 3000 words, each made of one to three syllables drawn at random.
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        for (int k = 1 + int(rng() % 3); k > 0; --k) w += syllables[rng() % 30];
        words.push_back(w);
    }
    std::string s;
    while (s.size() < n) {
        // u is uniform in [0, 1) from the generator's top 24 bits. Cubing it skews picks toward
        // low indexes: u = 0.5 gives index 0.125 * 3000 = 375, so half of all picks land in the
        // first eighth of the words.
        double u = (rng() >> 8) / double(1 << 24);
        s += words[size_t(u * u * u * words.size())];
        s += (rng() % 12 == 0) ? "\r\n" : " ";
    }
    // The last word is usually cut part-way, so the result is exactly n bytes.
    s.resize(n);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Decode is told only the capacity, so any change to the sixteen 0xCD bytes after it is an
// overrun. The vector is then cut to the count Decode returns.
std::vector<uint8_t> Decoded(const std::vector<uint8_t>& codes, size_t capacity) {
    std::vector<uint8_t> out(capacity + 16, 0xCD);  // canary past the capacity
    size_t n = Decode(codes.data(), codes.size(), out.data(), capacity);
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << "written past the capacity at " << i;
    out.resize(n);
    return out;
}

std::vector<uint8_t> RoundTrip(Encoder& encoder, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> codes;
    encoder.Encode(data.data(), data.size(), codes);
    // The input's length is the capacity, so decoding stops no later than the input's end.
    return Decoded(codes, data.size());
}

}  // namespace

// Each case decodes with capacity 64, more than any expected output, so these check how codes are
// read, not truncation. A short or empty stream must end cleanly with whatever was decoded so far.
TEST(LzssDecode, CodeVectors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> codes;
        std::string expected;
    } cases[] = {
        {"flag 0xFF and eight literals", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "abcdefgh"},
        {"c1=0xEE c2=0xF0 at the start: three spaces from the ring", {0x00, 0xEE, 0xF0}, "   "},
        {"ring end and wrap are spaces too", {0x00, 0xFF, 0xF0}, "   "},
        {"run: one literal copied forward by an overlapping match", {0x01, 'a', 0xEE, 0xF2}, "aaaaaa"},
        {"match from the initial spaces into the output", {0x03, 'x', 'y', 0xED, 0xF0}, "xy xy"},
        {"a literal bit with no byte left ends decoding", {0xFF, 'a'}, "a"},
        {"a match with one byte left ends decoding", {0x01, 'a', 0xEE}, "a"},
        {"no code bytes", {}, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<uint8_t> out = Decoded(cases[i].codes, 64);
        EXPECT_EQ(std::string(out.begin(), out.end()), cases[i].expected) << "case " << i << ": " << cases[i].what;
    }
}

TEST(LzssDecode, OutputIsCutAtTheCapacity) {
    // Nine groups of eight 18-space matches: 1296 bytes, far beyond either capacity.
    std::vector<uint8_t> codes;
    for (int g = 0; g < 9; ++g) {
        codes.push_back(0x00);
        for (int m = 0; m < 8; ++m) codes.insert(codes.end(), {0xEE, 0xFF});
    }
    // Each group is 8 * 18 = 144 bytes. Capacity 5 ends inside the first match, and 1000 ends
    // inside the seventh group (1000 / 144 is about 6.9). Both must stop exactly at the capacity
    // and leave the canary intact.
    for (size_t capacity : {size_t(5), size_t(1000)}) {
        std::vector<uint8_t> out = Decoded(codes, capacity);
        EXPECT_EQ(out.size(), capacity);
        EXPECT_EQ(out, std::vector<uint8_t>(capacity, ' '));
    }
}

TEST(LzssEncode, RoundTrips) {
    // Per the case descriptions, one period equals the window distance and the other is one byte
    // longer, so the encoder's distance bound is tested from both sides.
    std::vector<uint8_t> period4096 = RandomBytes(4096, 7), period4097 = RandomBytes(4097, 8);
    auto repeat = [](const std::vector<uint8_t>& unit, size_t n) {
        std::vector<uint8_t> v;
        while (v.size() < n) v.insert(v.end(), unit.begin(), unit.end());
        v.resize(n);
        return v;
    };
    // Forty spaces, then 'a' and three spaces: the leading run can be matched against the spaces
    // the ring starts with, as the decoding cases show.
    std::vector<uint8_t> leadingSpaces(40, ' ');
    leadingSpaces.insert(leadingSpaces.end(), {'a', ' ', ' ', ' ', 'b'});
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"spaces at the start match the ring", leadingSpaces},
        {"zeros", std::vector<uint8_t>(70000, 0)},
        {"random", RandomBytes(65536, 1)},
        {"text", TextBytes(65536, 2)},
        {"repeats at the full window distance", repeat(period4096, 20000)},
        {"repeats just beyond the window", repeat(period4097, 20000)},
    };
    // The default settings plus (1, false) and (100000, false). Every encoder must round-trip
    // every case, the empty input included, and one encoder object is reused across all the cases.
    Encoder variants[] = {Encoder(), Encoder(1, false), Encoder(100000, false)};
    for (size_t v = 0; v < std::size(variants); ++v)
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(RoundTrip(variants[v], cases[i].data), cases[i].data)
                << "encoder " << v << ", case " << i << ": " << cases[i].what;
}

TEST(LzssEncode, CompressesAtLeastAsWellAsExhaustiveGreedySearch) {
    // Unbounded chains without lookahead find the longest match at every step,
    // as the classic binary-tree encoder does.
    std::vector<uint8_t> text = TextBytes(65536, 3);
    std::vector<uint8_t> fast, exhaustive;
    Encoder().Encode(text.data(), text.size(), fast);
    Encoder(100000, false).Encode(text.data(), text.size(), exhaustive);
    // The default encoder must be no larger than the exhaustive setting on the same text, and must
    // shrink the text below half its size.
    EXPECT_LE(fast.size(), exhaustive.size());
    EXPECT_LT(fast.size(), text.size() / 2);
}

// With a limit of at least the full size n, Encode appends exactly the unlimited output after what
// codes already held and returns n. Below n it must return some value above the limit. The bytes
// it leaves in codes in that case are not checked.
TEST(LzssEncode, LimitEitherChangesNothingOrReportsMoreThanTheLimit) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"text", TextBytes(65536, 4)},
        {"random", RandomBytes(65536, 5)},
        {"zeros", std::vector<uint8_t>(20000, 0)},
        {"one byte", {'x'}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<uint8_t>& data = cases[i].data;
        std::vector<uint8_t> full;
        size_t n = Encoder().Encode(data.data(), data.size(), full);
        // n must equal the number of bytes appended to an empty vector, so n can serve as the
        // exact size below.
        ASSERT_EQ(n, full.size()) << "case " << i << ": " << cases[i].what;
        for (size_t limit : {n, n + 1, SIZE_MAX}) {
            std::vector<uint8_t> codes = {0xEE};  // what was there before stays
            EXPECT_EQ(Encoder().Encode(data.data(), data.size(), codes, limit), n)
                << "case " << i << ": " << cases[i].what << ", limit " << limit;
            EXPECT_EQ(std::vector<uint8_t>(codes.begin() + 1, codes.end()), full) << "case " << i << ", limit " << limit;
            EXPECT_EQ(codes[0], 0xEE) << "case " << i;
        }
        for (size_t limit : {n - 1, n / 2, size_t(0)}) {
            std::vector<uint8_t> codes;
            EXPECT_GT(Encoder().Encode(data.data(), data.size(), codes, limit), limit)
                << "case " << i << ": " << cases[i].what << ", limit " << limit;
        }
    }
}
