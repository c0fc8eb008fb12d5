// The COM-style footing of every library: the atomic add behind reference
// counts, UTF-16 strings handed across interfaces, and plug-in instances.
#pragma once

#include "interfaces/IKUnknown.h"
#include "interfaces/KResult.h"
#include "interfaces/KGuid.h"
#include "utilities/utilities_global.h"

#include <QString>
#include <QtGlobal>

// The interface through which CreateIUnknown hands a new plug-in instance
// its factory and type before the caller sees it.
class IKInitialise : public IKUnknown
{
public:
    static constexpr K_GUID iid{0x814B47E3, 0xF1BF, 0x4F0B, 0xBF, 0xA4, 0x2F, 0x52, 0xC0, 0x43, 0x83, 0xB7};

    // Thread of the CreateIUnknown call. A negative result makes
    // CreateIUnknown discard the instance.
    virtual KRESULT Initialise(K_GUID factoryId, K_GUID typeId) = 0;

protected:
    ~IKInitialise() = default;
};

// Any thread. Atomically adds amount to *target (the whole long) and returns
// the value before the add; an amount of 0 is the atomic read of a counter.
KELVA_UTILITIES_EXPORT long InterlockedExchangeAdd(long *target, long amount);

// Any thread. A new zero-terminated copy of count units of source, made with
// malloc; the receiver owns it and frees it with free. Null when count is
// negative or the memory cannot be had.
KELVA_UTILITIES_EXPORT ushort *allocOLEString(const ushort *source, qsizetype count);

// Any thread. A new copy of a zero-terminated UTF-16 string (a null source
// gives a string holding only the terminator); freed by the receiver with
// free; null only when the memory cannot be had.
KELVA_UTILITIES_EXPORT ushort *CreateOLEString(const ushort *source);

// Any thread. A new zero-terminated copy of the string's UTF-16 units; freed
// by the receiver with free; null only when the memory cannot be had.
KELVA_UTILITIES_EXPORT ushort *CreateOLEString(const QString &text);

// Any thread. The same copy as the char16_t text the interfaces pass.
inline char16_t *CreateOLEText(const QString &text)
{
    return reinterpret_cast<char16_t *>(CreateOLEString(text));
}

// Any thread. Creates a plug-in instance through the factory registered
// under factoryId for typeId (platform/KCFPlugIn.h). When the instance serves
// IKInitialise, it is initialised with (factoryId, typeId) first and dropped
// when that fails. The caller owns the returned reference; null when no
// instance results.
KELVA_UTILITIES_EXPORT IKUnknown *CreateIUnknown(const K_GUID &typeId, const K_GUID &factoryId);
