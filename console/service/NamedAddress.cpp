#include "NamedAddress.h"

#include "NS_LookupUtility.h"
#include "ServiceAddresses.h"
#include "VoiceParamGroups.h"

#include <QByteArray>

#include <array>
#include <cstring>

namespace NS_NamedAddress {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The names of one group as the token scanner reads them.
struct Names
{
    QByteArray group;
    QByteArray param;  // empty: no parameter name
    char marker = 0;   // '@' or '#' right after "/", else 0
};

// A name runs to the next ";" or "/" or to the end; the stop is not consumed.
QByteArray readName(const char *&cur, const char *end)
{
    const char *start = cur;
    while (cur < end && *cur != ';' && *cur != '/')
        ++cur;
    return QByteArray(start, int(cur - start));
}

// Group name, then optionally "/", a marker and the parameter name. A ";"
// that ends a name is consumed with it; a "/" after the parameter name is not,
// so whatever follows it is read as the next group's hex pairs (and rejected).
void scanNames(const char *&cur, const char *end, Names &names)
{
    names = Names();
    names.group = readName(cur, end);
    if (cur == end)
        return;
    if (*cur == ';') {
        ++cur;
        return;
    }
    ++cur; // the "/"
    if (cur < end && (*cur == '@' || *cur == '#'))
        names.marker = *cur++;
    names.param = readName(cur, end);
    if (cur < end && *cur == ';')
        ++cur;
}

// False for an unknown name: found is then left as element_s() and must not
// be taken for an address (element 0, param 0 is a real parameter).
bool resolve(const Names &names, NS_LookupUtility::element_s &found)
{
    found = NS_LookupUtility::element_s();
    // A zero byte would end the name early for the byte-wise lookup and make
    // "kMixPart<NUL>junk" match "kMixPart".
    if (names.group.contains('\0') || names.param.contains('\0'))
        return false;
    const char *param = names.param.isEmpty() ? nullptr : names.param.constData();
    if (NS_LookupUtility::lookup(found, names.group.constData(), param))
        return true;
    // The voice groups (the edit voice's parameters) live in a table of their own.
    found = NS_LookupUtility::element_s();
    if (VoiceParamGroups::lookup(found, names.group.constData(), param))
        return true;
    found = NS_LookupUtility::element_s();
    return false;
}

// The alternative an unknown name stands for: it keeps its range of server
// channels, so the groups after it keep theirs, but names no parameter.
IMemAPI::TSingleAddress_KELVA unresolved(long channelCount, int firstServerChannel)
{
    IMemAPI::TSingleAddress_KELVA a;
    a.element = kUnresolvedElement;
    a.channel = -1;
    a.param = -1;
    a.channelCount = int16_t(channelCount);
    a.firstServerChannel = int16_t(firstServerChannel);
    return a;
}

} // namespace

bool readHexSignedByte(const char *&cursor, const char *end, int8_t &value)
{
    if (!cursor || end - cursor < 2)
        return false;
    const int high = hexDigit(cursor[0]);
    const int low = hexDigit(cursor[1]);
    if (high < 0 || low < 0)
        return false;
    value = int8_t(uint8_t(high * 16 + low));
    cursor += 2;
    return true;
}

KRESULT parse(IMemAPI::TCompleteAddress &out, const QString *text, const ChannelCountFn &numChannels)
{
    out.count = 0;
    out.addresses = nullptr;
    if (!text)
        return KResult::InvalidArg;

    const QByteArray bytes = text->toLatin1();
    if (bytes.size() <= 1)
        return KResult::Ok;

    const char *cur = bytes.constData();
    const char *const end = cur + bytes.size();
    std::array<IMemAPI::TSingleAddress_KELVA, kMaxAlternatives> alternatives;
    int count = 0;
    Names names;
    NS_LookupUtility::element_s found;

    // First group: the channel, then the names with an optional marker.
    int8_t channel = 0;
    if (!readHexSignedByte(cur, end, channel))
        return KResult::InvalidArg;
    scanNames(cur, end, names);
    if (!resolve(names, found)) {
        IMemAPI::TSingleAddress_KELVA &a = alternatives[count++];
        a = unresolved(numChannels ? numChannels(kUnresolvedElement) : 0, 0);
    } else {
        IMemAPI::TSingleAddress_KELVA &a = alternatives[count++];
        int param = found.param;
        if (names.marker == '@')
            param = ServiceAddress::offsetParam(param);
        else if (names.marker == '#')
            param = ServiceAddress::anyChannelParam(param);
        a.param = int16_t(param);
        a.element = found.element;
        a.channel = channel;
        a.channelCount = int16_t(numChannels ? numChannels(found.element) : 0);
        a.firstServerChannel = 0;
        // A common group's element holds the device address's high and middle
        // byte: the middle byte is the channel, whatever the text said.
        if (uint16_t(found.element) > 255) {
            a.channel = int16_t(uint16_t(found.element) & 0xFF);
            a.element = int16_t(uint16_t(found.element) >> 8);
        }
    }
    int serverChannels = alternatives[0].channelCount;

    // Further groups: each covers its own range of server channels after the
    // ranges of the groups before it.
    while (cur < end) {
        if (count == kMaxAlternatives)
            return KResult::InvalidArg;
        int8_t channelCount = 0;
        if (!readHexSignedByte(cur, end, channelCount) || !readHexSignedByte(cur, end, channel))
            return KResult::InvalidArg;
        scanNames(cur, end, names);
        IMemAPI::TSingleAddress_KELVA &a = alternatives[count++];
        if (!resolve(names, found)) {
            a = unresolved(channelCount, serverChannels);
        } else {
            a.element = found.element;
            a.channel = channel;
            a.param = found.param;
            a.channelCount = channelCount;
            a.firstServerChannel = int16_t(serverChannels);
        }
        serverChannels += channelCount;
    }

    out.addresses = new IMemAPI::TSingleAddress_KELVA[count];
    std::copy(alternatives.begin(), alternatives.begin() + count, out.addresses);
    out.count = count;
    return KResult::Ok;
}

KRESULT translateSymbolicNames(IMemAPI::TSymbolQuery *list)
{
    if (!list)
        return KResult::Ok;
    bool allKnown = true;
    for (IMemAPI::TSymbolQuery *q = list; q->symbol && q->element == -1; ++q) {
        const char *cur = q->symbol;
        const char *const end = cur + std::strlen(cur);
        Names names;
        scanNames(cur, end, names);
        NS_LookupUtility::element_s found;
        if (!resolve(names, found)) {
            // No address: the entry stays as unresolved as it came.
            allKnown = false;
            q->element = kUnresolvedElement;
            q->param = -1;
            continue;
        }
        q->element = found.element;
        q->param = found.param;
    }
    return allKnown ? KResult::Ok : KResult::Fail;
}

} // namespace NS_NamedAddress
