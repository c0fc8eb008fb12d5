// A strict reader of the definition files of the data folder, written for the
// tests only. It is deliberately independent of the editor's reader: a
// mistake shared by both would otherwise go unnoticed. It accepts a narrower
// syntax than the editor (no repeated keys, headers alone on their line) and
// records every departure from it as an error instead of guessing.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace datatest {

struct Item {
    QByteArray key;
    QByteArray value;
    int line = 0;
};

struct Section {
    QByteArray name;
    int line = 0;   // line of the header
    int index = 0;  // position in the file
    QList<Item> items;

    const Item *item(const QByteArray &key) const
    {
        for (const Item &i : items)
            if (i.key == key)
                return &i;
        return nullptr;
    }
    QByteArray value(const QByteArray &key) const
    {
        const Item *i = item(key);
        return i ? i->value : QByteArray();
    }
    bool has(const QByteArray &key) const { return item(key) != nullptr; }
    // Integer value of a key; nullopt when missing or not a "%d" number.
    std::optional<int> number(const QByteArray &key) const;
    // Rows "0" .. "size" - 1 of a list section.
    QList<QByteArray> rows(const QByteArray &countKey = "size") const;
};

class DefinitionFile
{
public:
    static DefinitionFile read(const QString &path);

    QString path;
    QByteArray bytes;
    QList<Section> sections;
    QStringList errors; // syntax errors, each with its line number

    const Section *section(const QByteArray &name) const
    {
        for (const Section &s : sections)
            if (s.name == name)
                return &s;
        return nullptr;
    }
};

// Tokens of a value split at commas (the files use no TABs).
QList<QByteArray> tokens(const QByteArray &value);
// A hex byte string ("F07D") decoded; nullopt for odd length or non-hex.
std::optional<QByteArray> hexBytes(const QByteArray &text);
// A decimal written exactly as "%d" writes it.
std::optional<int> decimal(const QByteArray &text);

} // namespace datatest
