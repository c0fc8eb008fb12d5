// Feeds arbitrary bytes as a memory map's definition file to the block map,
// the bank block address list and the assign styles, and drives every
// parameter the map then holds through lookups, conversions, writes with
// links and messages, and address stepping: no definition may make them
// read or write outside a block, a group's tables or a table style.
#include "FuzzPort.h"
#include "model/CAsgnStyle.h"
#include "model/CBlkAdrs.h"
#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/CIniFileJobCache.h"
#include "model/CMidiFormat.h"
#include "model/IBlockMapOwner.h"
#include "remote/CRemoteCtrlMng.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Fuzz::Port;

class Owner : public IBlockMapOwner
{
public:
    unsigned char GetDeviceNum() const override { return 1; }
    unsigned char GetMidiCh() const override { return 2; }
    const CMidiFormat *GetMidiFormat() const override { return formats; }
    // Looks up the entry in the block map's own rule table and returns false for a null rule or an
    // index outside 0 to entries.size() - 1; blk must be set before the map calls this, which is
    // why it is assigned before InitSet.
    bool GetAssignRuleEntry(int rule, int index, int &offset, int &code) const override
    {
        const ASSIGN_RULE_DATA *r = blk->GetAssignRuleData(rule);
        if (!r || index < 0 || index >= r->entries.size())
            return false;
        offset = r->entries[index].offset;
        code = r->entries[index].code;
        return true;
    }
    // Only port 0 exists, and it is the Port that touches every byte written; any other port
    // number gets null.
    TMIDIProxyInOut *MIDI(int p) override { return p == 0 ? &port : nullptr; }
    bool IsRemoteCtrlMode() const override { return true; }
    // Adding the value into port.sum reads through info, so a bad pointer handed to the remote
    // path is caught here.
    int ChangeParam(RCPARAM_INFO *info) override
    {
        port.sum += info->value;
        return 0;
    }
    bool HasVoiceMap() const override { return true; }

    CMidiFormat *formats = nullptr;
    CEditorBlk *blk = nullptr;
    Port port;
};

// Walks each block's parameters (at most 64) through reads, style conversions, a changed write,
// address stepping and change sizes, then the part, volume, solo and mute paths.
void exercise(CEditorBlk &blk, CAsgnStyle &styles, CMidiFormat &formats)
{
    for (int bi = 0; bi < blk.GetBlkCount(); ++bi) {
        BLK b;
        if (!blk.GetBlkByNumber(bi, b))
            continue;
        const int n = CEditorBlk::AdrLenOf(&formats, b.midiType);
        for (int j = 0; j < b.paramCount && j < 64; ++j) {
            const BLKPRM &g = b.params[j];
            if (!g.address)
                continue;
            // The address is copied into a vector of exactly AdrLenOf bytes, so a lookup reading
            // past the address length is caught.
            std::vector<uchar> a(g.address, g.address + n);
            PRMINFO info;
            if (!blk.GetPrmInfo(b.midiType, a.data(), info))
                continue;
            std::vector<uchar> value(256, 0), data(256, 0), midi(256, 0);
            const int len = blk.GetData(b.midiType, a.data(), value.data());
            styles.MidiToData(info.assignStyle, value.data(), data.data(), uchar(len));
            styles.DataToMidi(info.assignStyle, data.data(), midi.data(), uchar(len));
            styles.MidiToDataMin(info.assignStyle, info.minimum, data.data(), uchar(len));
            styles.MidiToDataMax(info.assignStyle, info.maximum, data.data(), uchar(len));
            bool linked = false;
            // Flipping bit 0 makes the write change the stored value, so links and outgoing
            // messages actually run.
            value[0] ^= 0x01;
            blk.SetData(b.midiType, a.data(), value.data(), linked, LINK_ON, MIDI_ON, false, 0xFF);
            blk.GetData(b.midiType, a.data(), value.data(), -1);
            uchar *out = nullptr;
            // On success GetAddress hands back a new[] array the caller frees; steps of +1 and -1
            // reach both neighbours.
            if (blk.GetAddress(b.midiType, a.data(), 1, out))
                delete[] out;
            if (blk.GetAddress(b.midiType, a.data(), -1, out))
                delete[] out;
            blk.GetPrmChngSize(b.midiType, a.data());
        }
        std::vector<uchar> out(256, 0);
        // Capped at 256 because out holds 256 bytes.
        for (int k = 0; k < b.memSize && k < 256; ++k)
            blk.GetParamAddress(unsigned(bi), k, out.data());
    }
    blk.ResetLink();
    blk.SendPartAssignPrmChng();
    for (int i = 0; i < blk.GetVolumeNum(); ++i) {
        // The bits of i give every solo and mute mix: i = 3 sets both, i = 2 only mute.
        blk.SetSoloStatus(i, (i & 1) != 0);
        blk.SetMuteStatus(i, (i & 2) != 0);
        blk.SendVolumeParam(i, (i & 1) != 0);
    }
    int length = 0;
    blk.GetVoiceModeData(true, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so one folder serves the whole run.
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath(QStringLiteral("map.tpm"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Every input is written to the same path: forget the previous parse.
    CIniFileJobCache::ClearCache();

    CMidiFormat formats;
    // Without the formats no address length is known, so nothing else can be built.
    if (!formats.MakeList(path))
        return 0;
    Owner owner;
    CEditorBlk blk;
    owner.formats = &formats;
    owner.blk = &blk;
    // owner.blk is already set here, as GetAssignRuleEntry needs it while the list is made.
    blk.InitSet(&owner, &formats);
    // A failed load only skips exercise; the input-address loop below still runs on the empty map.
    const bool loaded = blk.MakeList(path);

    CBlkAdrs adrs;
    adrs.InitSet(&formats);
    if (adrs.MakeList(path)) {
        for (int l = 0; l < adrs.GetLayoutCount(); ++l)
            for (int i = 0; i < adrs.GetBlkAdrsSize(l); ++i)
                adrs.GetVceDataFileBlk(l, i);
    }
    CAsgnStyle styles;
    styles.MakeList(path, nullptr);

    if (loaded)
        exercise(blk, styles, formats);

    // Addresses taken from the input itself, loaded or not.
    for (size_t i = 0; i + 3 <= size && i < 3 * 64; i += 3) {
        // Each three input bytes form one address, and the value buffer is filled with its first
        // byte: input 01 02 03 gives address 01 02 03 and a value of 0x01s.
        uchar a[3] = {data[i], data[i + 1], data[i + 2]};
        std::vector<uchar> value(256, data[i]);
        bool linked = false;
        for (short type = 0; type < formats.GetMidiTypeSize() && type < 4; ++type) {
            // Only the first four types whose addresses are three bytes long take these addresses.
            if (CEditorBlk::AdrLenOf(&formats, type) != 3)
                continue;
            blk.SetData(type, a, value.data(), linked, LINK_ON, MIDI_ON, false, 0);
            blk.GetData(type, a, value.data(), -1);
            uchar *p = nullptr;
            uchar len = 0;
            // The requested length is the low four bits of the first byte: 0x1A asks for 10 bytes.
            blk.GetData(type, a, int(data[i] & 0x0F), p, len);
        }
    }
    return 0;
}
