#include "views/korean_code_page.h"

#include <iconv.h>

namespace {

// One converter per direction, opened on first use and kept: painting asks for pairs often.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; the number of bytes written to `out`, or -1 on any failure.
    int convert(const char* in, size_t inLength, char* out, size_t outLength)
    {
        if (!ok())
            return -1;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);   // a clean state for every call
        char* source = const_cast<char*>(in);
        char* target = out;
        size_t sourceLeft = inLength, targetLeft = outLength;
        if (iconv(cd_, &source, &sourceLeft, &target, &targetLeft) == size_t(-1) || sourceLeft != 0)
            return -1;
        if (iconv(cd_, nullptr, nullptr, &target, &targetLeft) == size_t(-1))
            return -1;
        return int(outLength - targetLeft);
    }

private:
    iconv_t cd_;
};

} // namespace

char32_t decodeCp949Pair(uint8_t lead, uint8_t trail)
{
    // One per thread: a session log decodes on its own writer thread while the GUI paints.
    static thread_local Converter decoder("UTF-32LE", "CP949");
    const char in[2] = {char(lead), char(trail)};
    unsigned char out[8];
    if (decoder.convert(in, 2, reinterpret_cast<char*>(out), sizeof out) != 4)
        return 0;   // invalid, or two characters rather than one
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
           char32_t(out[3]) << 24;
}

int encodeCp949(char32_t ch, uint8_t out[2])
{
    static Converter encoder("CP949", "UTF-32LE");
    const char in[4] = {char(ch & 0xFF), char(ch >> 8 & 0xFF), char(ch >> 16 & 0xFF),
                        char(ch >> 24 & 0xFF)};
    char bytes[4];
    const int n = encoder.convert(in, 4, bytes, sizeof bytes);
    if (n < 1 || n > 2)
        return 0;
    for (int i = 0; i < n; ++i)
        out[i] = uint8_t(bytes[i]);
    return n;
}
