// One parameter on a copy and paste stream. On the stream (QDataStream, big
// endian) it takes 10 bytes: channel, element, param (16 bits each), value
// (32 bits).
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/memapi_global.h"

#include <cstdint>

class QDataStream;
class TMemProxy_KELVA;

struct KELVA_MEMAPI_EXPORT TParamInfo
{
    int16_t element = 0;
    int16_t channel = 0;
    int16_t param = 0;
    int32_t value = 0;

    // False (and the record unchanged) when the stream held less than a record.
    bool read(QDataStream &stream);
    void write(QDataStream &stream) const;
};

class KELVA_MEMAPI_EXPORT TParamInfoReader_KELVA : public TParamInfo
{
public:
    TParamInfoReader_KELVA() = default;
    // Reads one record at once when a stream is given.
    explicit TParamInfoReader_KELVA(QDataStream *stream);
    // The same, with the stream handed through a proxy's rawData.
    explicit TParamInfoReader_KELVA(const Q_UINT8 *stream);

    // A record was read.
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

class KELVA_MEMAPI_EXPORT TParamInfoWriter_KELVA : public TParamInfo
{
public:
    // Element and channel from the proxy's address; param the given one, or the
    // proxy's own when bit 15 of it is set (-1 means "own"). Writes at once
    // when a stream is given.
    TParamInfoWriter_KELVA(TMemProxy_KELVA &proxy, int value, QDataStream *stream, short param);
    // The same, with the stream handed through a proxy's rawData.
    TParamInfoWriter_KELVA(TMemProxy_KELVA *proxy, int value, const Q_UINT8 *stream, int param);
    TParamInfoWriter_KELVA(const TParamInfo &info, QDataStream *stream);
};
