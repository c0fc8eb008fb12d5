/*
 * Makes raw arrays with a non-throwing new[], so a failed allocation shows as a false return and
 * leaves the out pointer as it was. It also turns hex pair strings into bytes and bytes back into
 * upper-case hex text. NewSetByte and NewSetChar allocate first and then fill through SetByte or
 * SetChar, so the buffer they return is already set. The caller owns every buffer and frees it
 * with delete[], or with DeleteByte for byte arrays.
 */
#include "CMem.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool CMem::NewByte(unsigned char **out, int n)
{
    if (!out || n < 0)
        return false;
    // A zero n still gives a valid zero-length array, so the call returns true.
    unsigned char *p = new (std::nothrow) unsigned char[size_t(n)];
    if (!p)
        return false;
    *out = p;
    return true;
}

bool CMem::NewChar(char **out, int n)
{
    if (!out || n < 0)
        return false;
    char *p = new (std::nothrow) char[size_t(n)];
    if (!p)
        return false;
    *out = p;
    return true;
}

bool CMem::NewBytePtr(unsigned char ***out, int n)
{
    if (!out || n < 0)
        return false;
    unsigned char **p = new (std::nothrow) unsigned char *[size_t(n)];
    if (!p)
        return false;
    *out = p;
    return true;
}

void CMem::DeleteByte(unsigned char *p)
{
    delete[] p;
}

void CMem::SetByte(const char *hex, unsigned char *out, int n)
{
    if (!out || n <= 0)
        return;
    const size_t len = hex ? std::strlen(hex) : 0;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (int i = 0; i < n; ++i) {
        const size_t at = size_t(i) * 2;
        // Two hex digits, as nearly every pair is, need no scan.
        if (at + 1 < len) {
            const int high = digit(hex[at]);
            const int low = digit(hex[at + 1]);
            if (high >= 0 && low >= 0) {
                out[i] = static_cast<unsigned char>(high * 16 + low);
                continue;
            }
        }
        // Each pair is read on its own, so a scan never runs into the next
        // pair or past the end of a short string.
        char pair[3] = {0, 0, 0};
        // The pair is copied into a zero-ended buffer of three bytes, so strtoul sees at most two
        // characters. For example, a final lone "A" gives 10, "1Z" gives 1 and "ZZ" leaves end at
        // pair, which gives 0.
        if (at < len) {
            pair[0] = hex[at];
            if (at + 1 < len)
                pair[1] = hex[at + 1];
        }
        char *end = nullptr;
        const unsigned long v = std::strtoul(pair, &end, 16);
        out[i] = end == pair ? 0 : static_cast<unsigned char>(v & 0xFF);
    }
}

bool CMem::NewSetByte(const char *hex, unsigned char **out, int n)
{
    if (!NewByte(out, n))
        return false;
    SetByte(hex, *out, n);
    return true;
}

void CMem::SetChar(const char *source, char *out, int length)
{
    if (!out || length < 1)
        return;
    // The memset alone is what fills out when source is null. For example, length 4 with source
    // "ABCDEF" gives "ABC" and a 0.
    std::memset(out, 0, size_t(length));
    if (source)
        std::strncpy(out, source, size_t(length - 1));
    out[length - 1] = '\0';
}

bool CMem::NewSetChar(const char *source, char **out, int length)
{
    if (length < 1 || !NewChar(out, length))
        return false;
    SetChar(source, *out, length);
    return true;
}

QString CMem::GetByteToStr(const unsigned char *bytes, int n, bool spaced)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    if (!bytes || n <= 0)
        return text;
    // Each byte adds two characters, plus one with spaced, so the text never grows again after
    // this.
    text.reserve(n * (spaced ? 3 : 2));
    for (int i = 0; i < n; ++i) {
        // The high nibble comes first, so byte 0x0F gives "0F".
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0x0F]);
        if (spaced)
            text += QLatin1Char(' ');
    }
    return text;
}
