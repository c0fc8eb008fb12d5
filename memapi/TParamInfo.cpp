/*
 * Reads and writes the 10-byte copy and paste record. The reader and writer classes do one read or
 * write at construction, taking the stream as a QDataStream pointer or as a proxy's rawData cast
 * back to one.
 */
#include "TParamInfo.h"

#include "TMemProxy_KELVA.h"

#include <QDataStream>

bool TParamInfo::read(QDataStream &stream)
{
    // Locals first, so a short stream leaves the record untouched; the order channel, element,
    // param, value must match write.
    qint16 c = 0, e = 0, p = 0;
    qint32 v = 0;
    stream >> c >> e >> p >> v;
    if (stream.status() != QDataStream::Ok)
        return false;
    channel = c;
    element = e;
    param = p;
    value = v;
    return true;
}

void TParamInfo::write(QDataStream &stream) const
{
    stream << qint16(channel) << qint16(element) << qint16(param) << qint32(value);
}

TParamInfoReader_KELVA::TParamInfoReader_KELVA(QDataStream *stream)
{
    if (stream)
        m_ok = read(*stream);
}

TParamInfoReader_KELVA::TParamInfoReader_KELVA(const Q_UINT8 *stream)
    : TParamInfoReader_KELVA(reinterpret_cast<QDataStream *>(const_cast<Q_UINT8 *>(stream)))
{
}

TParamInfoWriter_KELVA::TParamInfoWriter_KELVA(TMemProxy_KELVA &proxy, int value, QDataStream *stream, short param)
{
    element = proxy.m_address.element;
    channel = proxy.m_address.channel;
    // Bit 15 set means a negative short, so -1 (or any negative param) picks the proxy's own
    // param; 5 stays 5.
    this->param = (uint16_t(param) & 0x8000) ? proxy.m_address.param : param;
    this->value = value;
    if (stream)
        write(*stream);
}

TParamInfoWriter_KELVA::TParamInfoWriter_KELVA(TMemProxy_KELVA *proxy, int value, const Q_UINT8 *stream, int param)
    : TParamInfoWriter_KELVA(*proxy, value, reinterpret_cast<QDataStream *>(const_cast<Q_UINT8 *>(stream)),
                             short(param))
{
}

TParamInfoWriter_KELVA::TParamInfoWriter_KELVA(const TParamInfo &info, QDataStream *stream)
    : TParamInfo(info)
{
    if (stream)
        write(*stream);
}
