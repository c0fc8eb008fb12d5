// The system-exclusive message templates of a memory map, read from its
// definition file: the type table (which template each kind of message of a
// type uses) and the template records.
//
// Filled once by the map's load and read under the parameter memory's lock.
#pragma once

#include "console/console_global.h"

#include <QList>
#include <QString>

#include <cstdint>

// One row of the type table: four template indexes (negative: none).
struct MIDI_TYPE
{
    enum Kind { PrmChng = 0, PrmReq = 1, BulkReq = 2, BulkOut = 3 };
    int8_t format[4] = {-1, -1, -1, -1};
};

// One message template. Copies share the template bytes, which belong to the
// CMidiFormat that read them and live until its DeleteList.
struct MIDI_FRMT
{
    // 0 system exclusive, 1 and 2 control change, 3 program change,
    // 4 system exclusive with an assign rule.
    uint8_t midi_type = 0;
    unsigned char *midi_format = nullptr; // template bytes
    int16_t midi_format_size = 0;         // their count
    int16_t device_num_pos = 0;
    uint16_t byte_count_pos = 0xFFFF;     // 0xFFFF: no byte count
    int16_t adrs_pos = 0;
    uint16_t checksum = 0xFFFF;           // first byte covered; 0xFFFF: no checksum
    uint8_t checksum2 = 0;                // kept as read; no message uses it
    bool header = false;
    int16_t adrsLen = 0;
    bool modify_flag = false;
    int16_t data_pos = 0;                 // 0: no computed byte
    uint16_t data_len_status = 0;         // 0 whole byte, 1 high nibble, 2 low nibble
    uint16_t data_status = 0;
    uint16_t data_offset = 0;
};

class KELVA_CONSOLE_EXPORT CMidiFormat
{
public:
    CMidiFormat();
    virtual ~CMidiFormat();

    CMidiFormat(const CMidiFormat &) = delete;
    CMidiFormat &operator=(const CMidiFormat &) = delete;

    // Reads [midi_format], [midi_format_list] and every template section it
    // names from path. False at the first missing or faulty section or item
    // (templates read before it stay); ErrorString() then says which.
    bool MakeList(const QString &path);

    int GetMidiTypeSize() const;
    // The type's four template indexes, byte 0 in the lowest 8 bits; -1 (no
    // template for any kind) for a type out of range.
    int GetMidiTypeInfo(int type) const;
    // Template index of one kind of message of type; -1 when there is none.
    int GetMidiFrmtIndex(int type, int kind) const;
    int GetMidiFrmtSize() const;
    // Copy of template index; an empty record (no bytes) out of range.
    MIDI_FRMT GetMidiFrmtInfo(int index) const;
    // adrsLen of the type's parameter-change template; 0 when there is none.
    int GetAdrLen(int type) const;
    // The type's parameter-change template as spaced hexadecimal text.
    QString GetMidiTypeName(int type) const;
    // Frees every template's bytes and empties the template list.
    void DeleteList();

    QString Path() const { return m_Path; }
    QString ErrorString() const { return m_Error; }

private:
    bool Fail(const QString &why);

    QList<MIDI_TYPE> m_TypeList;
    QList<MIDI_FRMT> m_FrmtList;
    QString m_Path;
    QString m_Error;
};
