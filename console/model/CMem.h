// Plain byte and character buffers made with new[], and hex byte strings as the
// definition files write them ("F07D10": two hexadecimal digits per byte).
// No state: every operation is static and may be called from any thread.
#pragma once

#include "console/console_global.h"

#include <QString>

class KELVA_CONSOLE_EXPORT CMem
{
public:
    // A new array of n bytes (characters, byte pointers) into out; false (out
    // unchanged) when n is negative or nothing could be allocated. The caller
    // frees it with delete[].
    static bool NewByte(unsigned char **out, int n);
    static bool NewChar(char **out, int n);
    static bool NewBytePtr(unsigned char ***out, int n);
    static void DeleteByte(unsigned char *p);

    // Writes n bytes decoded pair by pair from hex, each pair read as "%02x"
    // reads it. Never reads past the end of hex: a missing pair, or a pair
    // without a hexadecimal digit, gives 0.
    static void SetByte(const char *hex, unsigned char *out, int n);
    static bool NewSetByte(const char *hex, unsigned char **out, int n);

    // Copies at most length - 1 characters of source into out, zero-fills the
    // rest and stores 0 at out[length - 1]. Nothing for a length below 1.
    static void SetChar(const char *source, char *out, int length);
    static bool NewSetChar(const char *source, char **out, int length);

    // Two upper-case hexadecimal digits per byte ("0F7E"); with spaced, each
    // pair is followed by one space ("0F 7E ").
    static QString GetByteToStr(const unsigned char *bytes, int n, bool spaced);
};
