/*
 * Loads the bank table from the rows of an ini file into a list, then answers lookups by bank
 * select pair or by row position with linear scans that take the first match. Voice counts and
 * names come from the voice source kept at load time: user-bank rows read library items of the
 * category their table id names, other rows read a string table. category() guards every library
 * read against ids outside the source's categories. Until InitSettings succeeds the table is empty
 * and every pair lookup fails.
 */
#include "CVoiceBanks.h"

#include "model/CIniFileJob.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// A token as "%d" reads it: leading white space, an optional sign, digits up
// to the first other character; no number (or one beyond int) reads as 0.
int decimalToken(const QByteArray &token)
{
    const char *begin = token.constData();
    char *stop = nullptr;
    // errno is cleared first so that an ERANGE left by an earlier call does not reject this token;
    // " 12x" reads 12, "abc" stops at its start and "9999999999" lies beyond int, both reading 0.
    errno = 0;
    const long long v = std::strtoll(begin, &stop, 10);
    if (stop == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return int(v);
}

} // namespace

CVoiceBanks::CVoiceBanks() = default;

bool CVoiceBanks::InitSettings(const IVoiceBankSource *voiceMap, const QString &modulePath)
{
    m_VoiceMap = voiceMap;

    const QString path = modulePath + QStringLiteral("/") + QStringLiteral("VOZIVUDI/RX1_2")
        + QStringLiteral("/parts.ini");
    CIniFileJob file(path);
    if (!file.Opened())
        return false;

    int rows = 0;
    if (!file.GetSection("VoiceSelectType0", nullptr) || !file.GetItem("CategoryNum", rows))
        return false;

    // Every row takes a line of the file, so a count beyond the file's size is
    // a damaged count; looking up each missing row would only spin.
    const qint64 fileSize = QFileInfo(path).size();
    // The count is capped by the file's size in bytes: a CategoryNum of 1000000 in a 4000-byte
    // file looks up at most 4000 keys.
    if (rows > fileSize)
        rows = int(fileSize);

    QList<BankInfo> banks;
    for (int i = 1; i <= rows; ++i) {
        QByteArray value;
        // Rows are looked up by the keys "1" to rows; a missing key is skipped, so positions in
        // the table are compacted and need not equal the file's row numbers.
        if (!file.GetItem(QByteArray::number(i).constData(), value))
            continue;
        const QByteArrayList tokens = value.split(',');
        // Empty fields are dropped before counting, so "1,Long,,Short,3,0,5" still gives six
        // tokens, with shortName "Short", tableId 3, msb 0 and lsb 5.
        QByteArrayList used;
        for (const QByteArray &t : tokens)
            if (!t.isEmpty())
                used.append(t);
        if (used.size() < 6)
            continue;
        BankInfo bank;
        bank.kind = decimalToken(used[0]);
        bank.longName = QString::fromLatin1(used[1]);
        bank.shortName = QString::fromLatin1(used[2]);
        bank.tableId = decimalToken(used[3]);
        bank.msb = decimalToken(used[4]);
        bank.lsb = decimalToken(used[5]);
        banks.append(bank);
    }
    // The rows are replaced only after the whole section is read, so an early false return keeps
    // the previous table.
    m_Banks = banks;
    return true;
}

const CVoiceBanks::BankInfo *CVoiceBanks::find(int msb, int lsb) const
{
    for (const BankInfo &bank : m_Banks)
        if (bank.msb == msb && bank.lsb == lsb)
            return &bank;
    return nullptr;
}

bool CVoiceBanks::category(int tableId, int &libTemplate, int &voiceCount) const
{
    // A preset bank's table id numbers a string table, which need not be a
    // category of the voice library: never read beyond the categories.
    if (!m_VoiceMap || tableId < 0 || tableId >= m_VoiceMap->libCategoryCount())
        return false;
    m_VoiceMap->libCategoryInfo(tableId, libTemplate, voiceCount);
    return true;
}

bool CVoiceBanks::GetBankTableID(int msb, int lsb, int &tableId) const
{
    const BankInfo *bank = find(msb, lsb);
    if (!bank)
        return false;
    tableId = bank->tableId;
    return true;
}

bool CVoiceBanks::GetBankByID(int row, int &kind, int &msb, int &lsb, QString &shortName,
                              QString &longName, int *tableId) const
{
    shortName.clear();
    if (row < 0 || row >= m_Banks.size())
        return false;
    const BankInfo &bank = m_Banks.at(row);
    kind = bank.kind;
    msb = bank.msb;
    lsb = bank.lsb;
    shortName = bank.shortName;
    longName = bank.longName;
    if (tableId)
        *tableId = bank.tableId;
    return true;
}

bool CVoiceBanks::GetBankNameID(int msb, int lsb, QString &shortName, int &row) const
{
    shortName.clear();
    // row is the loop counter itself, which is why a miss leaves it equal to the row count.
    for (row = 0; row < m_Banks.size(); ++row) {
        const BankInfo &bank = m_Banks.at(row);
        if (bank.msb == msb && bank.lsb == lsb) {
            shortName = bank.shortName;
            return true;
        }
    }
    return false;
}

int CVoiceBanks::GetNumVoices(int msb, int lsb) const
{
    const BankInfo *bank = find(msb, lsb);
    int libTemplate = 0;
    int voiceCount = 0;
    if (!bank || !category(bank->tableId, libTemplate, voiceCount))
        return 0;
    return voiceCount;
}

bool CVoiceBanks::GetVoiceNameShort(int msb, int lsb, int program, QString &name) const
{
    name.clear();
    const BankInfo *bank = find(msb, lsb);
    int libTemplate = 0;
    int voiceCount = 0;
    if (!bank || !category(bank->tableId, libTemplate, voiceCount))
        return false;
    if (program < 0 || program >= voiceCount)
        return false;
    // Item row 0 is the short name; the bank's kind is not checked here, only that its table id is
    // a category and program lies below its voice count.
    name = m_VoiceMap->libItemName(libTemplate, short(bank->tableId), 0, program);
    return true;
}

bool CVoiceBanks::GetVoiceName(int msb, int lsb, int program, QString &name) const
{
    name.clear();
    const BankInfo *bank = find(msb, lsb);
    if (!bank || !m_VoiceMap)
        return false;

    if (bank->kind != UserBankKind) {
        // Only negative values are refused here, since both are passed as unsigned; program 4
        // gives the prefix "  5 ", and an upper bound is left to the string table.
        if (program < 0 || bank->tableId < 0)
            return false;
        name = QString::asprintf("%3d ", program + 1)
            + m_VoiceMap->strTblKeyData(unsigned(bank->tableId), unsigned(program));
        return true;
    }

    int libTemplate = 0;
    int voiceCount = 0;
    if (!category(bank->tableId, libTemplate, voiceCount) || program < 0 || program >= voiceCount)
        return false;
    const short cat = short(bank->tableId);
    // Each item is followed by a blank, so the name keeps a trailing blank.
    for (int row : {1, 2, 0})
        name += m_VoiceMap->libItemName(libTemplate, cat, row, program) + QLatin1Char(' ');
    return true;
}
