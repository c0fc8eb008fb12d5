// What the virtual instrument takes from one definition file of the data
// folder: message templates, blocks with their address ranges and parameter
// groups, voice categories, bank layouts and the bulk tables. Read with the
// editor's definition-file reader, interpreted here on its own.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>

namespace VirtualInstrumentInternal {

struct Template
{
    int midiType = 0;           // 0 and 4 are system-exclusive kinds
    QByteArray bytes;           // the fixed leading bytes
    int devicePos = -1;
    int byteCountPos = -1;      // -1: no byte count
    int adrsPos = 0;
    int checksumStart = -1;     // -1: no checksum
    int adrsLen = 0;
    int dataPos = 0;            // 0: no computed byte
    int dataLenStatus = 0;
    int dataOffset = 0;

    bool isSysEx() const { return midiType == 0 || midiType == 4; }
};

struct Range
{
    QByteArray start, end, low, high;
    int stride = 0;

    bool contains(const QByteArray &address) const;
    // Position of a repeat among the range's repeats, counted as the editor's
    // block map counts it (the last address byte never repeats).
    int repeatIndex(const QByteArray &address) const;
    int repeatCount() const;
};

struct Group
{
    QByteArray address;         // base address
    int range = 0;
    int dataOffset = 0;
    int length = 1;
};

struct Block
{
    QString name;
    int memSize = 0;
    int midiType = 0;
    int sendType = 0;
    int rows = 0;               // bytes one dump of the block carries
    int adrLen = 0;
    QList<Range> ranges;
    QList<Group> groups;
    QHash<QByteArray, int> groupIndex;  // range index byte + base address
    QByteArray initial;         // memSize bytes of initial values
};

struct Category
{
    QString name;
    bool current = false;
    int voiceNum = 0;
    int layout = 0;             // "template": row of the bank layout list
    QList<int> blocks;          // block of each row of the category
    QList<int> offsets;         // offset of each row in a voice image
    int voiceSize = 0;
};

struct HeaderRow
{
    int midiType = 0;
    QByteArray address, low, high;
    int numberPos = 0;
    int value = 0;

    bool matches(const QByteArray &address) const;
};

struct Sweep
{
    int midiType = 0;
    QByteArray base, start, end;
    bool header = false;

    // Addresses in the order the editor walks them when it sends.
    QList<QByteArray> addresses() const;
    // Whether the editor's request sweep over this range can produce address.
    bool produces(const QByteArray &address) const;
};

struct OutItem
{
    QByteArray header, headerLow, headerHigh;
    QByteArray hooter;
    int libCate = -1;           // -1 for an edit-buffer item
    bool controlSend = true;
    QList<Sweep> ranges;

    bool hasHeader() const { return !header.isEmpty() && uchar(header.at(0)) != 0xFF; }
    bool headerMatches(const QByteArray &address) const;
    // Index of the voice a header address names (its varying byte).
    int voiceOf(const QByteArray &address) const;
    QByteArray footerFor(const QByteArray &address) const;
};

struct MapTables
{
    QString path;
    QList<std::array<int, 4>> types;    // template index per message kind
    QList<Template> templates;
    QList<Block> blocks;
    QList<Category> categories;
    QList<QList<QByteArray>> layouts;   // bank block address lists
    QList<HeaderRow> headers, hooters;
    // The storage frames of whole transmissions (multiple_bulk_control),
    // one opening and one closing address per row.
    QList<QByteArray> storageHeaders, storageFooters;
    QList<Sweep> requests;              // all ranges of every request category
    QList<OutItem> items, currentItems;
    int requestWaitMs = 0;              // the pause between the dumps of a reply

    enum Kind { ParamChange = 0, ParamRequest = 1, BulkRequest = 2, BulkDump = 3 };

    // Template of a message kind of a midi type; null when there is none.
    const Template *templateOf(int midiType, Kind kind) const;
    int adrLen(int midiType) const;
    // Block whose ranges contain address; -1 for none.
    int blockContaining(const QByteArray &address) const;
    // Block and offset in its memory of the parameter at address, and the
    // parameter's byte length. False when no parameter group lies there.
    bool locate(const QByteArray &address, int &block, int &offset, int &length) const;

    // Reads the file; false with a reason in error.
    bool load(const QString &file, QString &error);
};

} // namespace VirtualInstrumentInternal
