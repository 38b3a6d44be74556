// SHA-256, for the proofs the library asks of a joiner and the cookies of a lobby server: what is
// hashed there must not be found back from the hash, which a CRC cannot give. Internal to
// src/platform/netlib/.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace netwire {

// Takes input through any number of Add calls, then one Finish after the last Add; Finish pads
// through Add itself, so the object holds no usable state for further input afterwards.
class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    // Every byte is counted before buffering, and a full block is compressed at once, so m_used
    // stays below 64 between calls: 100 bytes into an empty buffer compress one block and leave 36
    // waiting.
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_total += size;
        while (size > 0) {
            const size_t take = std::min(size, sizeof m_block - m_used);
            std::memcpy(m_block + m_used, p, take);
            m_used += take;
            p += take;
            size -= take;
            if (m_used == sizeof m_block) {
                Compress();
                m_used = 0;
            }
        }
    }
    Digest Finish() {
        // The length is taken before padding, because the padding's own Add calls raise m_total.
        const uint64_t bits = m_total * 8;
        const uint8_t one = 0x80, zero = 0;
        Add(&one, 1);
        while (m_used != 56) Add(&zero, 1);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        // These 8 bytes complete the block, so Add compresses it and m_used returns to 0.
        Add(length, 8);
        Digest d{};
        // Each state word is written big-endian into the 32-byte digest.
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) d[size_t(4 * i + k)] = static_cast<uint8_t>(m_state[i] >> (24 - 8 * k));
        return d;
    }

private:
    // n is always between 2 and 25 here, so the shift by 32 - n stays defined.
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Compress() {
        static constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t{m_block[4 * i]} << 24 | uint32_t{m_block[4 * i + 1]} << 16 | uint32_t{m_block[4 * i + 2]} << 8 |
                   m_block[4 * i + 3];
        // Later schedule words are mixed from earlier ones, each sum wrapping modulo 2^32.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the block's result to the previous state chains one block into the next.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
        m_state[4] += e;
        m_state[5] += f;
        m_state[6] += g;
        m_state[7] += h;
    }

    // The SHA-256 initial hash values; m_block holds the m_used bytes not yet compressed.
    uint32_t m_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t m_block[64] = {};
    size_t m_used = 0;
    uint64_t m_total = 0;
};

}  // namespace netwire
