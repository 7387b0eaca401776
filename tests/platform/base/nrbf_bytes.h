#pragma once
// Builds MS-NRBF byte streams by hand for tests: expected writer output and malformed input.
#include <cstdint>
#include <string>
#include <string_view>

class NrbfBytes {
public:
    NrbfBytes& U8(uint8_t v) {
        _s.push_back(static_cast<char>(v));
        return *this;
    }
    NrbfBytes& I32(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    NrbfBytes& U32(uint32_t v) { return I32(static_cast<int32_t>(v)); }
    // Length-prefixed string (7-bit encoded length).
    NrbfBytes& Str(std::string_view text) {
        uint32_t n = static_cast<uint32_t>(text.size());
        while (n >= 0x80) {
            U8(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        U8(static_cast<uint8_t>(n));
        _s.append(text);
        return *this;
    }
    NrbfBytes& Raw(std::string_view bytes) {
        _s.append(bytes);
        return *this;
    }
    // The standard header: root id, header id -1, version 1.0.
    NrbfBytes& Header(int32_t rootId = 1) { return U8(0).I32(rootId).I32(-1).I32(1).I32(0); }
    NrbfBytes& Library(int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }
    NrbfBytes& End() { return U8(11); }

    const std::string& str() const { return _s; }
    size_t size() const { return _s.size(); }

private:
    std::string _s;
};
