// Feeds arbitrary bytes as the preset bank file ("PresetBankInfo.ini": the
// stored voice of each bank select and program, by category) to the block
// copy rule of the reference multi map, which looks a part's voice up in it
// and copies that voice's blocks into the part within the voice memory
// budget. Bytes 0 to 3 give the part (modulo 16) and its bank MSB, LSB and
// program, the rest is the file. No entry may make the copy read outside a
// stored voice or write outside the part's blocks.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzDefinition.h"
#include "model/CCopyBlkInfo.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

struct Shared
{
    QTemporaryDir dir;
    std::unique_ptr<CPrmCtrl> multi;
    std::unique_ptr<CPrmCtrl> voice;
    QString folder; // ends with "/"
};

Shared &shared()
{
    static Shared s;
    static bool tried = false;
    if (!tried && s.dir.isValid()) {
        tried = true;
        if (!Fuzz::useReferenceData(s.dir.path()))
            return s;
        auto multi = std::make_unique<CPrmCtrl>();
        auto voice = std::make_unique<CPrmCtrl>();
        if (!multi->CreatePrmCtrl(0) || !voice->CreatePrmCtrl(1))
            return s;
        multi->SetVoiceMap(voice.get());
        voice->SetLinkedMap(multi.get());
        multi->SuppressMIDI(true);
        voice->SuppressMIDI(true);
        s.multi = std::move(multi);
        s.voice = std::move(voice);
        s.folder = s.dir.path() + QStringLiteral("/bank/");
        QDir().mkpath(s.folder);
    }
    return s;
}

void store(CPrmCtrl &multi, int element, int part, int param, uchar byte)
{
    uchar a[3] = {uchar(element), uchar(part), uchar(param)};
    uchar v[1] = {byte};
    bool linked = false;
    multi.GetEditorBlk()->SetData(0, a, v, linked, LINK_OFF, MIDI_OFF, false, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_presetbank");
    Shared &s = shared();
    if (!s.multi || size < 4)
        return 0;
    if (!Fuzz::writeDefinition(s.folder + QStringLiteral("PresetBankInfo.ini"), data + 4, size - 4))
        return 0;
    const int part = data[0] % 16;
    store(*s.multi, 0x37, part, 0x00, data[1] & 0x7F);
    store(*s.multi, 0x37, part, 0x01, data[2] & 0x7F);
    store(*s.multi, 0x37, part, 0x02, data[3] & 0x7F);
    PARTS_INFO info;
    info.size = 1;
    uchar a[3] = {0x37, uchar(part), 0x02};
    uchar v[1] = {uchar(data[3] & 0x7F)};
    s.multi->CheckTriggerAddres(0, a, &info, v, 0, 0, s.folder);
    return 0;
}
