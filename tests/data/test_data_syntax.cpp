// Syntax of every file of the data folder, checked against what the editor's
// reader and loaders can take: CRLF lines of at most 511 bytes, no TAB, no
// empty token, numbered keys as "%d" writes them, list sizes equal to their
// rows, every section a list names present (and after the list where the
// loader looks for it there), display-table keys in upper-case hex.
#include "DefinitionFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <map>

using namespace datatest;

namespace {

// Root of every walk below, built by string-literal concatenation with the KELVA_DATA_DIR macro
// the build defines; the PlugIn and voice folders are taken relative to it.
const QString kRoot = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI/RX1_2");

// The suffix is lowered before comparing, so "X.TPM" and "x.tpm" both count as definition files.
bool isDefinitionFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("tpm") || suffix == QLatin1String("ini")
        || suffix == QLatin1String("vcl");
}

// Walks kRoot and all its subfolders; the sort keeps the order of files, and so the order of
// failures, independent of the directory listing order.
QStringList allFiles()
{
    QStringList out;
    QDirIterator it(kRoot, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

QList<DefinitionFile> definitionFiles()
{
    QList<DefinitionFile> out;
    for (const QString &p : allFiles())
        if (isDefinitionFile(p))
            out << DefinitionFile::read(p);
    return out;
}

// Lists whose rows name sections: (list section, token of the row, the named
// section must stand after the list).
struct NamingList {
    // Name of the section whose rows each name another section.
    const char *list;
    // Index of the token in each row that holds the section name; only vce_list uses 1.
    int token;
    // When true, the named section's index must be greater than the list's index.
    bool after;
};
// Every file is checked against each entry whose list section it holds; absent lists are skipped,
// not reported.
const NamingList kNamingLists[] = {
    {"LibHdrTplList", 0, false},       {"midi_format_list", 0, false},
    {"block_list", 0, false},          {"AssignRule", 0, false},
    {"Init adrs", 0, false},           {"Init data", 0, false},
    {"InitDataMapList", 0, false},     {"bank_block_adrs_list", 0, false},
    {"voice_memory_category", 0, false}, {"voice_memory_template", 0, true},
    {"bulk_req_list", 0, false},       {"bulk_out_item_list", 0, false},
    {"bulk_out_current_list", 0, false}, {"EditBuffSelPrmChngList", 0, false},
    {"preset_bulk_req_list", 0, false}, {"DispStyleList", 0, true},
    {"AssignStyleDataList", 0, true},  {"param_special_func", 0, false},
    {"vce_list", 1, false},
};

// The key that counts a section's numbered rows, when it is not "size".
const char *const kCountKeys[] = {"bank_size", "ex_extensions_size", "invalid_num",
                                  "param_size", "copy_param_size", "blk_size"};

// Path relative to kRoot, so messages read like "RX1_2(Voice)/VERX1_2.tpm".
QString fileName(const DefinitionFile &f)
{
    return QDir(kRoot).relativeFilePath(f.path);
}

} // namespace

TEST(DataFolder, HoldsTheFilesTheLoadersOpen)
{
    // Four files given relative to kRoot; a missing one is reported by name and the other checks
    // go on.
    const QStringList expected = {
        QStringLiteral("MERX1_2.tpm"),
        QStringLiteral("parts.ini"),
        QStringLiteral("PresetBankInfo.ini"),
        QStringLiteral("RX1_2(Voice)/VERX1_2.tpm"),
    };
    for (const QString &f : expected)
        EXPECT_TRUE(QFileInfo::exists(kRoot + QLatin1Char('/') + f)) << qPrintable(f);
    // The voice map spells the folder differently; both names reach it.
    const QFileInfo link(QStringLiteral(KELVA_DATA_DIR "/VOZivudi/RX1_2/RX1_2(Voice)/VERX1_2.tpm"));
    // The voice map's spelling of the folder must reach the same voice file.
    EXPECT_TRUE(link.exists());
    // Equal canonical paths show that both spellings lead to one folder, not to two copies.
    EXPECT_EQ(QFileInfo(QStringLiteral(KELVA_DATA_DIR "/VOZivudi")).canonicalFilePath(),
              QFileInfo(QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI")).canonicalFilePath());

    // Every board file of the folder is a definition file naming its voice
    // list, which must not itself look like a board.
    const QStringList boards = QDir(kRoot + QStringLiteral("/PlugIn"))
                                   .entryList({QStringLiteral("*.tpm")}, QDir::Files);
    // Stops here so an empty PlugIn folder fails instead of passing with no board checked.
    ASSERT_FALSE(boards.isEmpty());
    for (const QString &b : boards) {
        const DefinitionFile f = DefinitionFile::read(kRoot + QStringLiteral("/PlugIn/") + b);
        const Section *s = f.section("PlugInBorad");
        // A board file without this section ends the test, since s is used next.
        ASSERT_NE(s, nullptr) << qPrintable(b);
        // The voice list's name is read as Latin-1 and taken relative to the PlugIn folder, not to
        // kRoot.
        const QString voiceFile = QString::fromLatin1(s->value("VoiceFile"));
        // A voice list ending in ".tpm" would be picked up as a board by the entryList filter
        // above.
        EXPECT_FALSE(voiceFile.endsWith(QLatin1String(".tpm"), Qt::CaseInsensitive));
        EXPECT_TRUE(QFileInfo::exists(kRoot + QStringLiteral("/PlugIn/") + voiceFile))
            << qPrintable(voiceFile);
    }
}

TEST(DataFolder, HoldsOnlyFilesItKnows)
{
    for (const QString &p : allFiles()) {
        const QString suffix = QFileInfo(p).suffix().toLower();
        // Any suffix besides the three definition suffixes and xjt, xji and tpr fails, naming the
        // file.
        EXPECT_TRUE(isDefinitionFile(p) || suffix == QLatin1String("xjt")
                    || suffix == QLatin1String("xji") || suffix == QLatin1String("tpr"))
            << qPrintable(p);
    }
}

TEST(DataSyntax, EveryLineFollowsTheReaderRules)
{
    const QList<DefinitionFile> files = definitionFiles();
    // A lower bound, so a wrong kRoot or an emptied folder cannot pass with few or no files.
    ASSERT_GE(files.size(), 6);
    for (const DefinitionFile &f : files) {
        // At most the first 20 reader errors are printed per file, joined one to a line.
        EXPECT_TRUE(f.errors.isEmpty()) << qPrintable(fileName(f)) << ":\n"
                                        << qPrintable(f.errors.mid(0, 20).join(QLatin1Char('\n')));
        EXPECT_FALSE(f.sections.isEmpty()) << qPrintable(fileName(f));
    }
}

TEST(DataSyntax, ListSizesMatchTheirRows)
{
    for (const DefinitionFile &f : definitionFiles()) {
        for (const Section &s : f.sections) {
            SCOPED_TRACE(qPrintable(fileName(f) + QStringLiteral(" [")
                                    + QString::fromLatin1(s.name) + QLatin1Char(']')));
            // parts.ini counts from 1, the preset bank file names its rows.
            if (s.has("CategoryNum")) {
                // A CategoryNum that does not parse gives -1: no row is checked and the size check
                // expects 0 items, which fails because CategoryNum itself is an item.
                const int n = s.number("CategoryNum").value_or(-1);
                for (int r = 1; r <= n; ++r)
                    EXPECT_TRUE(s.has(QByteArray::number(r))) << r;
                // The count key plus its rows and nothing else; CategoryNum 3 needs keys "1", "2",
                // "3" and 4 items in all.
                EXPECT_EQ(s.items.size(), n + 1);
                continue;
            }
            if (s.has("VoiceNum")) {
                const int n = s.number("VoiceNum").value_or(-1);
                // Here rows run from "Voice0" to "Voice" followed by n-1; VoiceNum 2 needs Voice0,
                // Voice1 and 3 items.
                for (int r = 0; r < n; ++r)
                    EXPECT_TRUE(s.has("Voice" + QByteArray::number(r))) << r;
                EXPECT_EQ(s.items.size(), n + 1);
                continue;
            }
            // When a section holds several keys of kCountKeys, the last one in that array wins.
            QByteArray countKey = "size";
            for (const char *k : kCountKeys)
                if (s.has(k))
                    countKey = k;
            QSet<int> numbered;
            // Only keys decimal() accepts are numbered rows; as a set, a number given twice counts
            // once.
            for (const Item &i : s.items)
                if (const std::optional<int> v = decimal(i.key))
                    numbered.insert(*v);
            // A section without its count key may hold no numbered row at all.
            if (!s.has(countKey)) {
                EXPECT_TRUE(numbered.isEmpty()) << "numbered rows without a count";
                continue;
            }
            const std::optional<int> n = s.number(countKey);
            // The count must parse; without a number the comparisons below have nothing to
            // compare.
            ASSERT_TRUE(n.has_value());
            // Equal size and every 0..n-1 present together mean exactly rows 0..n-1; size 3 with
            // rows 0, 1 and 3 passes the size check but fails on row 2.
            EXPECT_EQ(numbered.size(), *n);
            for (int r = 0; r < *n; ++r)
                EXPECT_TRUE(numbered.contains(r)) << "row " << r << " missing";
        }
    }
}

TEST(DataSyntax, EveryNamedSectionExists)
{
    for (const DefinitionFile &f : definitionFiles()) {
        for (const NamingList &nl : kNamingLists) {
            const Section *list = f.section(nl.list);
            if (!list)
                continue;
            SCOPED_TRACE(qPrintable(fileName(f) + QStringLiteral(" [") + QLatin1String(nl.list)
                                    + QLatin1Char(']')));
            const QList<QByteArray> rows = list->rows();
            // The number of rows rows() returns must equal the list's "size".
            EXPECT_EQ(rows.size(), list->number("size").value_or(-1));
            for (const QByteArray &row : rows) {
                const QByteArray name = tokens(row).value(nl.token);
                // Section names longer than 63 bytes are reported.
                EXPECT_LE(name.size(), 63) << name.constData();
                const Section *named = f.section(name);
                // Stops the test at the first missing section, since named is dereferenced below.
                ASSERT_NE(named, nullptr) << "no section " << name.constData();
                if (nl.after) {
                    // Only lists marked after in kNamingLists need the named section to stand
                    // later in the file.
                    EXPECT_GT(named->index, list->index) << name.constData() << " stands before the list";
                }
            }
        }
        // Range sections of a voice list name further sections.
        if (const Section *vl = f.section("vce_list")) {
            // Token 1 of each voice-list row names a range section; only range sections whose type
            // is "0" are followed further, through token 2 of their rows.
            for (const QByteArray &row : vl->rows()) {
                const Section *s = f.section(tokens(row).value(1));
                ASSERT_NE(s, nullptr);
                if (s->value("type") == "0") {
                    for (const QByteArray &r : s->rows())
                        EXPECT_NE(f.section(tokens(r).value(2)), nullptr) << r.constData();
                }
            }
        }
        // Every copy set of the parameter copy rules has its Info section.
        if (const Section *pc = f.section("PrmCopyInfo")) {
            // PrmCopyInfo rows are counted by "bank_size"; token 3 of each row is appended to
            // "Info" to give the section name.
            for (const QByteArray &row : pc->rows("bank_size"))
                EXPECT_NE(f.section("Info" + tokens(row).value(3)), nullptr) << row.constData();
        }
    }
}

TEST(DataSyntax, TableKeysAreUpperCaseHex)
{
    for (const DefinitionFile &f : definitionFiles()) {
        // Both lists name table sections whose rows are keyed by hex values.
        for (const char *listName : {"DispStyleList", "InitDataMapList"}) {
            const Section *list = f.section(listName);
            if (!list)
                continue;
            for (const QByteArray &name : list->rows()) {
                const Section *t = f.section(name);
                ASSERT_NE(t, nullptr);
                SCOPED_TRACE(qPrintable(fileName(f) + QStringLiteral(" [")
                                        + QString::fromLatin1(name) + QLatin1Char(']')));
                // szPrm gives the key width in bytes; when it is absent or 0, the width check is
                // skipped.
                const int width = t->number("szPrm").value_or(0);
                QSet<QByteArray> keys;
                for (const QByteArray &row : t->rows()) {
                    const QList<QByteArray> tk = tokens(row);
                    // A row needs a key and at least one value token; fewer stops the test.
                    ASSERT_GE(tk.size(), 2) << row.constData();
                    const QByteArray key = tk.at(0);
                    // The key must parse with hexBytes.
                    EXPECT_TRUE(hexBytes(key).has_value()) << key.constData();
                    if (width > 0) {
                        // Two hex digits a byte: szPrm 2 needs four-digit keys such as "0A1B".
                        EXPECT_EQ(key.size(), 2 * width) << key.constData();
                    }
                    // keys gathers the keys seen so far in this table, so a key given twice fails
                    // on its second row.
                    EXPECT_FALSE(keys.contains(key)) << "key " << key.constData() << " twice";
                    keys.insert(key);
                }
            }
        }
    }
}

TEST(DataSyntax, RowsHoldTheirTokens)
{
    // Rows of the sections a list names: (list, tokens of each row). A value
    // text with a comma in it would split into one token more.
    const struct {
        // Section whose rows name the sections to check.
        const char *list;
        // Number of tokens each row of a named section must hold.
        int count;
    } namedRows[] = {
        {"LibHdrTplList", 8}, {"DispStyleList", 2},      {"InitDataMapList", 2},
        {"Init adrs", 3},     {"bank_block_adrs_list", 2}, {"voice_memory_category", 2},
        {"bulk_req_list", 5}, {"preset_bulk_req_list", 5}, {"bulk_out_item_list", 4},
        {"bulk_out_current_list", 4},
    };
    // Rows of a section itself.
    const struct {
        // Section whose own rows are checked.
        const char *section;
        // Number of tokens each of its rows must hold.
        int count;
    } ownRows[] = {
        {"midi_format", 4}, {"header", 6}, {"hooter", 6}, {"AssignStyleList", 3},
        {"InitLinkList", 2}, {"vce_list", 2},
    };
    for (const DefinitionFile &f : definitionFiles()) {
        // Reports every row of s with a different token count, with file, section and row text,
        // and goes on checking.
        const auto check = [&f](const Section &s, int count) {
            for (const QByteArray &row : s.rows())
                EXPECT_EQ(tokens(row).size(), count)
                    << qPrintable(fileName(f)) << " [" << s.name.constData() << "] " << row.constData();
        };
        for (const auto &nr : namedRows) {
            if (const Section *list = f.section(nr.list)) {
                for (const QByteArray &name : list->rows())
                    if (const Section *s = f.section(name))
                        check(*s, nr.count);
            }
        }
        for (const auto &own : ownRows) {
            if (const Section *s = f.section(own.section))
                check(*s, own.count);
        }
        if (const Section *s = f.section("VoiceSelectType0")) {
            // Rows "1" to CategoryNum each hold six tokens; without CategoryNum nothing is
            // checked.
            for (int r = 1; r <= s->number("CategoryNum").value_or(0); ++r)
                EXPECT_EQ(tokens(s->value(QByteArray::number(r))).size(), 6) << r;
        }
        // Voice list sections: ranges (first, last, section) and voices
        // (program, bank LSB, name) both have three tokens.
        if (const Section *vl = f.section("vce_list")) {
            // In a file holding vce_list, every other section must have three-token rows.
            for (const Section &s : f.sections)
                if (&s != vl)
                    check(s, 3);
        }
    }
}

TEST(DataSyntax, BlocksAreDenseAndFitTheirMemory)
{
    for (const DefinitionFile &f : definitionFiles()) {
        const Section *list = f.section("block_list");
        if (!list)
            continue;
        for (const QByteArray &name : list->rows()) {
            const Section *b = f.section(name);
            ASSERT_NE(b, nullptr);
            SCOPED_TRACE(qPrintable(fileName(f) + QStringLiteral(" [")
                                    + QString::fromLatin1(name) + QLatin1Char(']')));
            // A missing or non-numeric key reads as -1, so the checks below fail on it.
            const int memSize = b->number("MemSize").value_or(-1);
            const int size = b->number("size").value_or(-1);
            const int groups = b->number("BlkPrmSize").value_or(-1);
            const int ranges = b->number("adrsInfoSize").value_or(-1);
            // size and ranges must be positive; the loops below rely on both.
            ASSERT_GT(size, 0);
            ASSERT_GT(ranges, 0);
            // One dump carries one repeat: its byte count must stay below 128.
            EXPECT_LE(size, 127);
            int repeats = 0;
            for (int r = 0; r < ranges; ++r) {
                // Rows "info0" to "info" followed by ranges-1 each have five tokens; tokens 2 and
                // 3 are the low and high three-byte addresses of the range.
                const QList<QByteArray> info = tokens(b->value("info" + QByteArray::number(r)));
                ASSERT_EQ(info.size(), 5);
                const QByteArray lo = hexBytes(info.at(2)).value_or(QByteArray());
                const QByteArray hi = hexBytes(info.at(3)).value_or(QByteArray());
                ASSERT_EQ(lo.size(), 3);
                ASSERT_EQ(hi.size(), 3);
                int count = 1;
                for (int k = 0; k < 3; ++k)
                    count *= quint8(hi.at(k)) - quint8(lo.at(k)) + 1;
                // The block repeats as often as its widest range.
                repeats = qMax(repeats, count);
                // Token 4 is the step between repeats, which must equal one dump's byte count.
                EXPECT_EQ(decimal(info.at(4)).value_or(-1), size) << "stride";
            }
            // Memory holds every repeat: size 40 with 4 repeats needs MemSize 160.
            EXPECT_EQ(memSize, size * repeats);
            // Walks groups of rows: row is a group's first row, found counts groups, nextOffset is
            // where the next group must start.
            int row = 0, found = 0, nextOffset = 0;
            QSet<QByteArray> addresses;
            while (row < size) {
                const QList<QByteArray> t = tokens(b->value(QByteArray::number(row)));
                // Every row of a group has eleven tokens: address, range index, offset, length,
                // three value bytes and more.
                ASSERT_EQ(t.size(), 11) << "row " << row;
                const QByteArray address = t.at(0);
                EXPECT_EQ(hexBytes(address).value_or(QByteArray()).size(), 3) << address.constData();
                EXPECT_FALSE(addresses.contains(address)) << address.constData();
                addresses.insert(address);
                // Token 1 indexes the info ranges; a non-numeric token reads as 99 and fails
                // whenever there are 99 ranges or fewer.
                EXPECT_LT(decimal(t.at(1)).value_or(99), ranges);
                const int offset = decimal(t.at(2)).value_or(-1);
                const int length = decimal(t.at(3)).value_or(0);
                // Offsets are dense: the first group starts at 0 and each next one where the last
                // ended.
                EXPECT_EQ(offset, nextOffset) << "row " << row;
                // A length of 0 would never move row forward, so it stops the test.
                ASSERT_GE(length, 1);
                // Minimum, maximum and initial value, one byte a row; the
                // bytes of a value are 7-bit, most significant first, so
                // they compare as byte strings.
                QByteArray mn, mx, init;
                // Each byte of a value has its own row, row+k, holding its minimum, maximum and
                // initial byte in tokens 4 to 6.
                for (int k = 0; k < length; ++k) {
                    const QList<QByteArray> c = tokens(b->value(QByteArray::number(row + k)));
                    ASSERT_EQ(c.size(), 11);
                    for (int v = 4; v < 7; ++v)
                        ASSERT_EQ(hexBytes(c.at(v)).value_or(QByteArray()).size(), 1);
                    mn += *hexBytes(c.at(4));
                    mx += *hexBytes(c.at(5));
                    init += *hexBytes(c.at(6));
                }
                // Every maximum byte must fit in 7 bits.
                for (char byte : mx)
                    EXPECT_LE(quint8(byte), 0x7F) << "row " << row;
                // The arrays have equal length, so QByteArray's byte-wise order is numeric order:
                // minimum 00 10 is below maximum 01 00.
                EXPECT_LE(mn, mx) << "row " << row;
                EXPECT_TRUE(mn <= init && init <= mx) << "row " << row;
                nextOffset = offset + length;
                // Skips the rows of the group just read; a group running past size ends the loop
                // with nextOffset above size.
                row += length;
                ++found;
            }
            // The number of groups must equal BlkPrmSize.
            EXPECT_EQ(found, groups);
            // The groups must end exactly at size, leaving no byte after them.
            EXPECT_EQ(nextOffset, size);
        }
    }
}

// The remote template repeats item keys (the second list of a section counts
// from "0" again) and the display sections of its mixer pages; every other
// rule of the reader holds for it too, and its lists are counted by "Size"
// with a capital S, the only spelling its reader looks for.
TEST(DataSyntax, TheRemoteTemplateFollowsTheReaderRules)
{
    // Only kRoot itself is searched, not its subfolders; there must be exactly one template.
    const QStringList templates = QDir(kRoot).entryList({QStringLiteral("*.tpr")}, QDir::Files);
    ASSERT_EQ(templates.size(), 1);
    const DefinitionFile f = DefinitionFile::read(kRoot + QLatin1Char('/') + templates.first());
    QStringList errors;
    // Only reader errors containing "repeated" are dropped, since the template repeats keys and
    // sections; every other error still fails.
    for (const QString &e : f.errors)
        if (!e.contains(QLatin1String("repeated")))
            errors << e;
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.mid(0, 20).join(QLatin1Char('\n')));
    ASSERT_FALSE(f.sections.isEmpty());
    // A lower-case "size" key is reported in any section of the template.
    for (const Section &s : f.sections)
        EXPECT_FALSE(s.has("size")) << s.name.constData();
}
