// The remote control surface: the instrument's panel in remote mode as a
// control surface for the editor. Every memory map holds one; only the multi
// map sets it up and tells it of changes.
//
// This build of the surface is inactive: it reads no remote templates, sends
// nothing and changes no parameter. Every operation answers as the surface
// does while it is not active.
#pragma once

#include "console/console_global.h"

#include <QObject>
#include <QString>

#include <cstdint>

class CPrmCtrl;

// The record of a changed parameter that the block map fills and the multi
// map hands on unchanged. Zero-filled by the sender; the address is valid
// only during the call. The pointer takes its native 8 bytes.
struct _RCPARAM_INFO
{
    uint32_t midiType = 0;              // low 16 bits: the parameter's MIDI type
    const unsigned char *address = nullptr;
    uint32_t count = 0;                 // always 1
    uint32_t value = 0;                 // data bytes as an unsigned big-endian number
    uint32_t reserved[3] = {0, 0, 0};
};

class KELVA_CONSOLE_EXPORT CRemoteCtrlMng : public QObject
{
    Q_OBJECT

public:
    CRemoteCtrlMng();
    ~CRemoteCtrlMng() override;

    // GUI or loading thread, once by the multi map's load. The inactive
    // surface keeps nothing and stays inactive; no result.
    void InitSet(CPrmCtrl *map, unsigned long mode, QString folder);

    // Writer's thread, under the parameter memory's lock. Always 1; the
    // inactive surface does nothing with the record.
    int ChangeParam(_RCPARAM_INFO *info);

    // Writer's thread. The inactive surface shows no part state.
    void SetMuteStatus(int part, bool on);
    void SetSoloStatus(int part, bool on);

    // Any thread under the memory lock. Nothing to resend while inactive.
    void Refresh(unsigned long flags);

    // MIDI delivery thread under the memory lock. The inactive surface takes
    // no message: *changed (when changed is not null) becomes null.
    void SetReceiveMsg(unsigned char status, unsigned char data1, unsigned char data2, bool fromPort,
                       unsigned char **changed);

signals:
    // Asks for the editor window of a surface page; may be emitted from any
    // thread (never while inactive).
    void openGuiWindow(int window, int, int);
};
