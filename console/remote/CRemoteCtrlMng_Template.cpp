// The remote template reader: finds the ".tpr" that supports the surface's
// type, reads its sections into the surface's tables and the select tables
// of "parts.ini". Every failure shows one warning box with the message as
// its caption; the reader then answers false and the next reader runs.
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

#include "model/CIniFileJob.h"

#include <QDir>

#include <charconv>
#include <cstdarg>

using namespace RemoteCtrlInternal;

namespace {

// These are printf formats for format(); each caller passes its arguments in the order the %
// specifiers appear.
const char kSectionNotFound[] = "A section is not found... : [%s]\n";
const char kKeywordNotFound[] = "Keyword \"%s\" is not found...\nSECTION [%s]";
const char kKeywordNotFoundSub[] = "Keyword \"%s\" is not found...\nSECTION [%s] - SUB SECTION [%s]";
const char kNumberNotFound[] = "This number is not found...\n SECTION [%s] - ITEM [%s] - NUMBER [%d]";
const char kNumberNotFoundSub[] =
    "This number is not found...\n SECTION [%s] - SUB SECTION [%s] - ITEM [%s] - NUMBER [%d]";
const char kNumberWasNotFound[] = "This number was not found...\n SECTION [%s] - ITEM [%s] - NUMBER [%d]";
const char kSectionWasNotFound[] = "A section was not found... : [%s]\n";
const char kKeywordWasNotFound[] = "Keyword \"%s\" was not found...\nSECTION [%s]";
const char kIdCount[] = "Number of %s ID is not right.\nYou must register %d ID by all means.";
const char kNumberWrong[] = "Number of \"%s\" is not right...(%d)\nSECTION [%s]";
const char kMustBeOne[] = "A value of \"%s\" must be 1, but becomes %d...\nSECTION [%s]";
const char kMinus[] = "A value of \"%s\" is a minus...(%d) : [%s]\n";
const char kTreeFailed[] = "Cannot build a Window-Tree...\n SECTION [%s]";
const char kNotRegistered[] = "[%s] is not registered with [WindowList]...";
const char kOnlyOneChar[] = "I can register only character one...\nSECTION [%s]";
const char kTypeUndefined[] = "<Type>=%d : This number is not defined...\nSECTION [%s]";
const char kValueWrong[] = "A value is not right...\n SECTION [%s] - ITEM [%s] - NUMBER [%d]";
const char kLineError[] = "Function \"%s\" gave back an error.";

// The most banks of eight parts the surface takes: part numbers, the master
// among them, travel as one byte.
constexpr int kMaxBanks = 31;

// Formats through QString::vasprintf, so each %s needs a NUL-terminated const char* and each %d an
// int. This is why callers pass constData() rather than QByteArray or QString.
QString format(const char *text, ...)
{
    va_list args;
    va_start(args, text);
    const QString out = QString::vasprintf(text, args);
    va_end(args);
    return out;
}

// One reader's access to the template: the section it selected and the
// messages of its failures.
class Section
{
public:
    // The section is selected on construction. The items read later through m_job come from that
    // selection, which is why readers that need a second section give it its own CIniFileJob. The
    // after argument goes to GetSection unchanged; the form readers pass the window's name there.
    Section(CIniFileJob &job, const QByteArray &name, const char *after = nullptr)
        : m_job(job), m_name(name)
    {
        m_found = m_job.GetSection(m_name.constData(), after);
    }

    bool found() const { return m_found; }
    const char *name() const { return m_name.constData(); }

    // The numeric value of key (occurrence n); the keyword message when it
    // is missing.
    bool number(const char *key, int &out, int n = 0, const char *message = kKeywordNotFound)
    {
        if (m_job.GetItem(key, out, n))
            return true;
        warn(format(message, key, name()));
        return false;
    }
    bool text(const char *key, QByteArray &out, int n = 0, const char *message = kKeywordNotFound)
    {
        if (m_job.GetItem(key, out, n))
            return true;
        warn(format(message, key, name()));
        return false;
    }
    // Item i (occurrence n) of a list counted by sizeKey.
    bool item(int i, QByteArray &out, int n = 0, const char *sizeKey = "Size", const char *message = kNumberNotFound)
    {
        // The key is i written as decimal text. For example, i = 12 gives "12". The buffer keeps
        // the last byte for the terminator.
        char key[16];
        *std::to_chars(key, key + sizeof key - 1, i).ptr = '\0';
        if (m_job.GetItem(key, out, n))
            return true;
        // kNumberNotFound takes the section name, the size key and the item number, in that order.
        warn(format(message, name(), sizeKey, i));
        return false;
    }
    bool has(const char *key)
    {
        int dummy = 0;
        return m_job.GetItem(key, dummy, 0);
    }
    // The one item of a list whose "Size" must be 1.
    bool single(QByteArray &out)
    {
        int size = 0;
        if (!number("Size", size))
            return false;
        if (size != 1) {
            warn(format(kMustBeOne, "Size", size, name()));
            return false;
        }
        return item(0, out);
    }
    // Says that item i of the "Size" list does not read; answers false.
    bool badValue(int i) const
    {
        warn(format(kValueWrong, name(), "Size", i));
        return false;
    }
    // Every item of the list counted by sizeKey, first occurrences.
    bool list(QList<QByteArray> &out, const char *sizeKey = "Size", const char *message = kNumberNotFound)
    {
        int size = 0;
        if (!number(sizeKey, size))
            return false;
        for (int i = 0; i < size; ++i) {
            QByteArray v;
            if (!item(i, v, 0, sizeKey, message))
                return false;
            out.append(v);
        }
        return true;
    }

private:
    CIniFileJob &m_job;
    QByteArray m_name;
    bool m_found = false;
};

// Whether the section was found; says so when it was not.
bool select(Section &s, const char *message = kSectionNotFound)
{
    if (s.found())
        return true;
    warn(format(message, s.name()));
    return false;
}

// The items of a selected section's "Size" list.
bool readList(Section &s, QList<QByteArray> &items, const char *message = kNumberNotFound)
{
    return select(s) && s.list(items, "Size", message);
}

// A route: numbers split at '-' and blanks, one a level, as many levels as a
// text of one digit a level would give; at most 15, then 0xFF.
RemoteCtrl::Route parseRoute(const QByteArray &text)
{
    RemoteCtrl::Route route;
    route.fill(RemoteCtrl::RouteEnd);
    const int levels = qMin((int(text.size()) + 1) / 2, RemoteCtrl::RouteSize - 1);
    const QList<QByteArray> parts = tokens(text, "- ");
    int n = 0;
    for (; n < levels && n < parts.size(); ++n) {
        int v = 0;
        decimal(parts.at(n), v);
        route[size_t(n)] = static_cast<unsigned char>(v);
    }
    // Because n is at most RouteSize - 1, the end marker always fits.
    route[size_t(n)] = RemoteCtrl::RouteEnd;
    return route;
}

// Occurrence of item i of the list that comes after lists of the given
// sizes in one section: the earlier lists that reach item i used up one
// occurrence of its key each.
int occurrence(int i, std::initializer_list<int> earlierSizes)
{
    int n = 0;
    for (int size : earlierSizes)
        if (i < size)
            ++n;
    return n;
}

} // namespace

// Indexed by m_remoteType; a type of 2 or more reads as "NONE".
const char *const CRemoteCtrlMng::REMOTE_TYPE_NAME[2] = {"NONE", "9KQ"};

// ---------------------------------------------------------------- finding the template

int CRemoteCtrlMng::MakeList(QString folder)
{
    const QString typeName =
        QString::fromLatin1(REMOTE_TYPE_NAME[m_remoteType < 2 ? m_remoteType : 0]);
    m_templateFault.clear();
    // Largest first, as the listing orders them; the first that supports the
    // type is the template.
    const QStringList entries = QDir(folder, QStringLiteral("*.tpr"), QDir::Size, QDir::Files).entryList();
    QString path;
    for (const QString &name : entries) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (CheckTempFileSupport(candidate, typeName)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        WarningLog log;
        warn(typeName, QStringLiteral("Not support"));
        m_templateFault = QDir::toNativeSeparators(folder) + QLatin1Char('\n') + log.lines().join(QLatin1Char('\n'));
        return 0;
    }
    m_templatePath = path;

    // Every reader runs, so that one look at the boxes names every fault; a
    // braced list evaluates them in this order.
    WarningLog log;
    const bool read[] = {
        ReadInitMsg(path),           ReadKeyID(path),          ReadFaderID(path),
        ReadEncoderID(path),         ReadBankGroupList(path),  ReadLcdAddrList(path),
        ReadWindowFormatList(path),  ReadFaderMasterAddr(path), ReadWindowList(path),
        ReadWindowTreeList(path),    ReadFormSection(path),    ReadFaderAddrList(path),
        ReadDisplayTime(path),       ReadKeyOnJumpList(path),  ReadKnobCombList(path),
        ReadInvalidChar(path),       ReadInitDispWindowTree(path), ReadDispStyleList(path),
        ReadBitMaskPatternList(path),
    };
    QList<int> failed;
    for (int i = 0; i < int(sizeof read / sizeof read[0]); ++i)
        if (!read[i])
            failed.append(i);
    if (!failed.isEmpty())
        m_templateFault = QDir::toNativeSeparators(path) + QLatin1Char('\n') + log.lines().join(QLatin1Char('\n'));
    // parts.ini is read even when the template has faults, so select tables exist either way.
    ReadParamSelectInfo(folder + QStringLiteral("/parts.ini"));
    for (int i : failed)
        warn(format("CRemoteCtrlMng::MakeList - %d", i));
    return failed.isEmpty() ? 1 : 0;
}

// A section or item that is missing answers false with its own "was not found" message. MakeList
// then tries the next file.
bool CRemoteCtrlMng::CheckTempFileSupport(QString path, QString typeName)
{
    CIniFileJob job(path);
    Section s(job, "Support");
    if (!select(s, kSectionWasNotFound))
        return false;
    int size = 0;
    if (!s.number("Size", size, 0, kKeywordWasNotFound))
        return false;
    const QByteArray type = typeName.toLatin1();
    for (int i = 0; i < size; ++i) {
        QByteArray item;
        if (!s.item(i, item, 0, "Size", kNumberWasNotFound))
            return false;
        // The item names a family: a type whose name begins with it is supported.
        if (type.startsWith(item))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- section readers

bool CRemoteCtrlMng::ReadInitMsg(QString path)
{
    CIniFileJob job(path);
    Section init(job, "InitItem");
    if (!select(init))
        return false;
    QByteArray name;
    if (!init.text("Standalone", name))
        return false;
    Section lines(job, name);
    QList<QByteArray> items;
    if (!readList(lines, items))
        return false;
    for (const QByteArray &line : items)
        m_initMessages.SetAt(m_initMessages.count(), QString::fromLatin1(line));
    return true;
}

namespace {

// A list of exactly count hex numbers (note numbers, status bytes, ids): the
// controls of one kind, numbered in the order the list gives them.
template <typename Control>
bool readIdList(const QString &path, const char *sectionName, int count, const char *what,
                std::vector<Control> &controls)
{
    CIniFileJob job(path);
    Section s(job, sectionName);
    if (!select(s))
        return false;
    int size = 0;
    if (!s.number("Size", size))
        return false;
    if (size != count) {
        warn(format(kIdCount, what, count));
        return false;
    }
    QList<int> ids;
    for (int i = 0; i < size; ++i) {
        QByteArray v;
        if (!s.item(i, v))
            return false;
        int id = 0;
        if (!hexNumber(v, id))
            return s.badValue(i);
        ids.append(id);
    }
    controls.clear();
    for (int i = 0; i < ids.size(); ++i)
        controls.push_back({i, static_cast<unsigned char>(ids[i])});
    return true;
}

} // namespace

bool CRemoteCtrlMng::ReadKeyID(QString path)
{
    return readIdList(path, "KeyIDList", RemoteCtrl::KeyCount, "KEY", m_keys);
}

bool CRemoteCtrlMng::ReadFaderID(QString path)
{
    return readIdList(path, "FaderIDList", RemoteCtrl::FaderCount, "FADER", m_faders);
}

bool CRemoteCtrlMng::ReadEncoderID(QString path)
{
    return readIdList(path, "EncoderIDList", RemoteCtrl::EncoderCount, "ENCODER", m_encoders);
}

bool CRemoteCtrlMng::ReadBankGroupList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "BankGroup");
    // The bank count stays 1 unless "Size" is read and lies between 1 and kMaxBanks.
    m_bankCount = 1;
    if (!select(s))
        return false;
    int size = 0;
    if (!s.number("Size", size))
        return false;
    if (size <= 0 || size > kMaxBanks) {
        warn(format(kNumberWrong, "Size", size, s.name()));
        return false;
    }
    m_bankCount = size;
    return true;
}

// Each item is an upper and a lower hex address byte. Any tokens after the second are ignored.
bool CRemoteCtrlMng::ReadLcdAddrList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "LcdAddrStruct");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_lcdAddrs.clear();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kCommaSeparators);
        int upper = 0;
        int lower = 0;
        if (t.size() < 2 || !hexNumber(t[0], upper) || !hexNumber(t[1], lower))
            return s.badValue(i);
        LCD_ADDR_LIST field;
        field.upperAddr = static_cast<unsigned char>(upper);
        field.lowerAddr = static_cast<unsigned char>(lower);
        m_lcdAddrs.push_back(field);
    }
    return true;
}

// ReadWindowList looks up form types here by index, so this reader must run before it, as the
// order in MakeList ensures.
bool CRemoteCtrlMng::ReadWindowFormatList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "WindowFormat");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_windForms.clear();
    for (const QByteArray &item : items) {
        WIND_FORM_INFO form;
        decimal(item, form.formType);
        form.savedRoute.fill(0);
        m_windForms.push_back(form);
    }
    return true;
}

bool CRemoteCtrlMng::ReadFaderMasterAddr(QString path)
{
    CIniFileJob job(path);
    Section s(job, "FaderMasterValueDisplay");
    if (!select(s))
        return false;
    int format16 = 0;
    if (!s.number("MidiFormat", format16))
        return false;
    m_masterMidiFormat = short(format16);
    QByteArray item;
    if (!s.single(item))
        return false;
    // Only the first blank-separated token of the single item is read as the address; if it does
    // not parse, the address is cleared.
    if (!addressBytes(tokens(item, kBlankSeparators).value(0), m_masterAddress)) {
        m_masterAddress.clear();
        return s.badValue(0);
    }
    return true;
}

bool CRemoteCtrlMng::ReadWindowList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "WindowList");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_windows.clear();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kBlankSeparators);
        int formIndex = -1;
        // A form index outside [WindowFormat] would give the window no form
        // to read: the list names it as a fault instead.
        if (t.size() < 2 || !decimal(t[0], formIndex) || formIndex < 0 || formIndex >= int(m_windForms.size()))
            return s.badValue(i);
        WINDOW_INFO window;
        window.name = QString::fromLatin1(t[1]);
        window.formType = m_windForms[size_t(formIndex)].formType;
        m_windows.push_back(std::move(window));
    }
    return true;
}

// Each item holds a GUI window, a name, a form index, a mode, a part and a bank. The name is kept
// as text, and a missing part or bank reads as -1. The name is resolved by ReadNextTree, so
// m_windows must already be filled.
bool CRemoteCtrlMng::ReadWindowTreeList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "WindowTreeList");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_topWindows.clear();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kBlankSeparators);
        int values[6] = {0, 0, 0, 0, -1, -1};
        bool ok = t.size() >= 6;
        for (int k : {0, 2, 3, 4, 5})
            ok = ok && decimal(t[k], values[k]);
        if (!ok)
            return s.badValue(i);
        TOP_WINDOW_TREE top;
        top.guiWindow = static_cast<signed char>(values[0]);
        top.name = QString::fromLatin1(t[1]);
        top.formIndex = values[2];
        top.mode = values[3];
        top.part = values[4];
        top.bank = values[5];
        auto children = std::make_unique<std::vector<windowTreeStruct>>();
        int windowIndex = -1;
        // A result of 1 means the name was a section of children and becomes the subtree. A result
        // of 0 means it was a window, whose index becomes windowNumber.
        const int result = ReadNextTree(path, top.name, children.get(), windowIndex, 1);
        if (result < 0) {
            warn(format(kTreeFailed, t[1].constData()));
            return false;
        }
        if (result == 1)
            top.subTree = std::move(children);
        top.windowNumber = result == 1 ? -1 : windowIndex;
        m_topWindows.push_back(std::move(top));
    }
    return true;
}

// Returns -1 on any fault, 0 when section names a window (its index goes to windowIndex), and 1
// when it is a section whose "Size" children have been appended to out. Depth counts down from the
// top list, which calls with 1.
int CRemoteCtrlMng::ReadNextTree(QString path, QString section, std::vector<windowTreeStruct> *out,
                                 int &windowIndex, int depth)
{
    if (section.isEmpty())
        return -1;
    // A window is a leaf even when a section of its name exists: that
    // section is the window's form, not a list of children.
    for (size_t w = 0; w < m_windows.size(); ++w) {
        if (m_windows[w].name == section) {
            windowIndex = int(w);
            return 0;
        }
    }
    const QByteArray name = section.toLatin1();
    CIniFileJob job(path);
    Section s(job, name);
    if (!s.found()) {
        warn(format(kNotRegistered, name.constData()));
        return -1;
    }
    // A route holds 15 levels; a deeper tree (or one that names itself) has
    // pages no route reaches.
    if (depth >= RemoteCtrl::RouteSize - 1)
        return -1;
    int size = 0;
    if (!s.number("Size", size))
        return -1;
    if (size < 0) {
        warn(format(kMinus, "Size", size, name.constData()));
        return -1;
    }
    for (int j = 0; j < size; ++j) {
        QByteArray childName;
        if (!s.item(j, childName, 0, "Size", kNumberWasNotFound))
            return -1;
        const QString child = QString::fromLatin1(tokens(childName, kBlankSeparators).value(0));
        windowTreeStruct entry;
        auto grandChildren = std::make_unique<std::vector<windowTreeStruct>>();
        int childWindow = -1;
        const int result = ReadNextTree(path, child, grandChildren.get(), childWindow, depth + 1);
        if (result < 0)
            return -1;
        // The child's "DispShiftNum" comes from a fresh job, because the recursion selected other
        // sections. If it is missing, it reads as -1.
        if (result == 1) {
            entry.child = std::move(grandChildren);
            entry.windowNumber = -1;
            CIniFileJob childJob(path);
            Section childSection(childJob, child.toLatin1());
            int shift = -1;
            entry.dispShift = childSection.found() && childJob.GetItem("DispShiftNum", shift, 0) ? shift : -1;
        } else {
            entry.windowNumber = childWindow;
            entry.dispShift = -1;
        }
        out->push_back(std::move(entry));
    }
    return 1;
}

// Form type 0 reads a part mixer and type 1 a multi-edit form. Other types have no form. The first
// failure stops the loop.
bool CRemoteCtrlMng::ReadFormSection(QString path)
{
    for (WINDOW_INFO &window : m_windows) {
        if (window.formType == 0 && !ReadPartMixerForm(path, &window))
            return false;
        if (window.formType == 1 && !ReadMultiEditForm(path, &window))
            return false;
    }
    return true;
}

namespace {

// What both window forms begin with: the MIDI format, then the two message
// lists, "SendMsg1Size" items and "SendMsg2Size" items, whose keys count
// from "0" again.
template <typename Form>
bool readFormHead(Section &s, Form &form, int &firstSize, int &secondSize)
{
    int midiFormat = 0;
    if (!s.number("MidiFormat", midiFormat))
        return false;
    form.midiFormat = short(midiFormat);
    CStrArray &first = form.sendMsg1;
    CStrArray &second = form.sendMsg2;
    if (!s.number("SendMsg1Size", firstSize))
        return false;
    for (int i = 0; i < firstSize; ++i) {
        QByteArray line;
        if (!s.item(i, line, 0, "SendMsg1Size"))
            return false;
        first.SetAt(first.count(), QString::fromLatin1(line));
    }
    if (!s.number("SendMsg2Size", secondSize))
        return false;
    for (int i = 0; i < secondSize; ++i) {
        QByteArray line;
        if (!s.item(i, line, occurrence(i, {firstSize}), "SendMsg2Size"))
            return false;
        second.SetAt(second.count(), QString::fromLatin1(line));
    }
    return true;
}

} // namespace

// partMixer is cleared first, so a failed read leaves the window with no form. Success also drops
// any multi-edit form.
bool CRemoteCtrlMng::ReadPartMixerForm(QString path, WINDOW_INFO *window)
{
    window->partMixer.reset();
    if (window->name.isEmpty())
        return false;
    const QByteArray name = window->name.toLatin1();
    CIniFileJob job(path);
    Section s(job, name);
    if (!select(s))
        return false;
    auto form = std::make_unique<FORM_PART_MIXER>();
    int size1 = 0;
    int size2 = 0;
    if (!readFormHead(s, *form, size1, size2))
        return false;

    // Each window has both sub sections. Within each, the constant lines come first and the
    // variable lines after them.
    for (const char *sub : {"DispModeValue", "DispModeName"}) {
        LCD_STR_INFO &lcd = std::strcmp(sub, "DispModeValue") == 0 ? form->dispModeValue : form->dispModeName;
        CIniFileJob subJob(path);
        Section d(subJob, sub, name.constData());
        if (!d.found()) {
            warn(format(kKeywordNotFound, sub, name.constData()));
            return false;
        }
        // The variable lines reuse the item keys of the constant lines.
        const auto readLines = [&](const char *sizeKey, int &size, int earlier, auto take) {
            if (!subJob.GetItem(sizeKey, size, 0)) {
                warn(format(kKeywordNotFoundSub, sizeKey, name.constData(), sub));
                return false;
            }
            for (int i = 0; i < size; ++i) {
                QByteArray line;
                if (!subJob.GetItem(QByteArray::number(i).constData(), line, occurrence(i, {earlier}))) {
                    warn(format(kNumberNotFoundSub, name.constData(), sub, sizeKey, i));
                    return false;
                }
                if (!take(line))
                    return false;
            }
            return true;
        };
        int constants = 0;
        int variables = 0;
        const bool read = readLines("ConstantSize", constants, 0, [&](const QByteArray &line) {
            CONST_STR_INFO info;
            if (!ReadConstLine(line, &info)) {
                warn(format(kLineError, "ReadConstLine"));
                return false;
            }
            lcd.consts.push_back(info);
            return true;
        }) && readLines("VariableSize", variables, constants, [&](const QByteArray &line) {
            VARIA_STR_INFO info;
            if (!ReadVariaLine(line, &info)) {
                warn(format(kLineError, "ReadVariaLine"));
                return false;
            }
            // Each variable line takes the form's MIDI format.
            info.midiFormat = form->midiFormat;
            lcd.varias.push_back(info);
            return true;
        });
        if (!read)
            return false;
    }
    window->partMixer = std::move(form);
    window->multiEdit.reset();
    return true;
}

bool CRemoteCtrlMng::ReadMultiEditForm(QString path, WINDOW_INFO *window)
{
    window->multiEdit.reset();
    if (window->name.isEmpty())
        return false;
    const QByteArray name = window->name.toLatin1();
    CIniFileJob job(path);
    Section s(job, name);
    if (!select(s))
        return false;
    auto form = std::make_unique<FORM_MULTI_EDIT>();
    int size1 = 0;
    int size2 = 0;
    if (!readFormHead(s, *form, size1, size2))
        return false;
    QByteArray constant;
    if (!s.text("ConstantStr", constant))
        return false;
    // "4,VOL" gives field 4 and text "VOL". Without a comma, the whole value is the field and the
    // text is empty.
    const int comma = constant.indexOf(',');
    decimal(comma < 0 ? constant : constant.left(comma), form->constField);
    form->constText = comma < 0 ? QString() : QString::fromLatin1(constant.mid(comma + 1));
    int params = 0;
    if (!s.number("ParamSize", params))
        return false;
    for (int i = 0; i < params; ++i) {
        QByteArray line;
        // The parameter lines reuse the item keys of the message lists.
        if (!s.item(i, line, occurrence(i, {size1, size2}), "ParamSize"))
            return false;
        PARAM_STR_INFO info;
        if (!ReadParamLine(line, &info)) {
            warn(format(kLineError, "ReadParamLine"));
            return false;
        }
        info.midiFormat = form->midiFormat;
        form->params.push_back(info);
    }
    window->multiEdit = std::move(form);
    window->partMixer.reset();
    return true;
}

bool CRemoteCtrlMng::ReadConstLine(const QByteArray &line, CONST_STR_INFO *info)
{
    const QList<QByteArray> t = tokens(line, kCommaSeparators);
    // A line needs a bank, a field and a text token. Later tokens are ignored.
    if (t.size() < 3 || !decimal(t[0], info->bank) || !decimal(t[1], info->field))
        return false;
    info->text = t[2];
    return true;
}

namespace {

// The fields a variable and a parameter line share, from position first:
// toggle, field, width, address, kind, bit mask, display style, flag.
struct CommonFields
{
    int knobRow = 0;
    bool toggle = false;
    int field = 0;
    int width = 1;
    QByteArray address;
    int kind = 0;
    int bitMask = -1;
    int dispStyle = -1;
    bool flag = false;
    QByteArray text;
};

// Nine fields must follow position first; a tenth token, if present, becomes the text. The address
// is read as address bytes and the kind as hex; the others are decimal.
bool readCommon(const QList<QByteArray> &t, int first, CommonFields &f)
{
    if (t.size() < first + 9)
        return false;
    int toggle = 0;
    int flag = 0;
    const bool ok = decimal(t[first], f.knobRow) && decimal(t[first + 1], toggle) && decimal(t[first + 2], f.field)
        && decimal(t[first + 3], f.width) && addressBytes(t[first + 4], f.address) && hexNumber(t[first + 5], f.kind)
        && decimal(t[first + 6], f.bitMask) && decimal(t[first + 7], f.dispStyle) && decimal(t[first + 8], flag);
    if (!ok)
        return false;
    f.toggle = toggle != 0;
    f.flag = flag != 0;
    if (t.size() > first + 9)
        f.text = t[first + 9];
    return true;
}

} // namespace

bool CRemoteCtrlMng::ReadVariaLine(const QByteArray &line, VARIA_STR_INFO *info)
{
    const QList<QByteArray> t = tokens(line, kCommaSeparators);
    CommonFields f;
    // A variable line starts with its bank, so its common fields begin at token 1, and its flag
    // becomes shortForm.
    if (t.isEmpty() || !decimal(t[0], info->bank) || !readCommon(t, 1, f))
        return false;
    info->knobRow = f.knobRow;
    info->toggle = f.toggle;
    info->field = f.field;
    info->width = f.width;
    info->address = f.address;
    info->kind = f.kind;
    info->bitMask = f.bitMask;
    info->dispStyle = f.dispStyle;
    info->shortForm = f.flag;
    info->fixedText = f.text;
    return true;
}

bool CRemoteCtrlMng::ReadParamLine(const QByteArray &line, PARAM_STR_INFO *info)
{
    const QList<QByteArray> t = tokens(line, kCommaSeparators);
    CommonFields f;
    // A parameter line has no bank: its common fields begin at token 0, and its flag becomes
    // nameMode.
    if (!readCommon(t, 0, f))
        return false;
    info->knobRow = f.knobRow;
    info->toggle = f.toggle;
    info->field = f.field;
    info->width = f.width;
    info->address = f.address;
    info->kind = f.kind;
    info->bitMask = f.bitMask;
    info->dispStyle = f.dispStyle;
    info->nameMode = f.flag;
    info->fixedName = f.text;
    return true;
}

bool CRemoteCtrlMng::ReadFaderAddrList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "FaderValueDisplay");
    m_faderAddrs.clear();
    // Every failure also resets the fader MIDI format to 0. The address list has already been
    // cleared above.
    const auto fail = [this] {
        m_faderMidiFormat = 0;
        return false;
    };
    if (!select(s))
        return fail();
    int midiFormat = 0;
    if (!s.number("MidiFormat", midiFormat))
        return fail();
    m_faderMidiFormat = short(midiFormat);
    QList<QByteArray> items;
    if (!s.list(items))
        return fail();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kBlankSeparators);
        FADER_ADDR_INFO entry;
        // Each item is a low and a high address, separated by blanks.
        if (t.size() < 2 || !addressBytes(t[0], entry.lowAddress) || !addressBytes(t[1], entry.highAddress)) {
            s.badValue(i);
            return fail();
        }
        m_faderAddrs.push_back(entry);
    }
    return true;
}

bool CRemoteCtrlMng::ReadDisplayTime(QString path)
{
    CIniFileJob job(path);
    Section s(job, "DisplayTime");
    m_displayTime = 0;
    if (!select(s))
        return false;
    int time = 0;
    if (!s.number("Time", time))
        return false;
    // The time must be positive; on failure m_displayTime stays 0.
    if (time <= 0) {
        warn(format(kNumberWrong, "Time", time, s.name()));
        return false;
    }
    m_displayTime = time;
    return true;
}

bool CRemoteCtrlMng::ReadKeyOnJumpList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "KeyOnJump");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_keyOnJumps.clear();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kCommaSeparators);
        KEY_ON_JUMP_INFO jump;
        // An item needs a mode, a key, a hold key and a route, all separated by commas.
        if (t.size() < 4 || !decimal(t[0], jump.mode) || !decimal(t[1], jump.key) || !decimal(t[2], jump.holdKey))
            return s.badValue(i);
        // The route is one word: it ends at the first blank.
        jump.route = parseRoute(tokens(t[3], " \t").value(0));
        m_keyOnJumps.push_back(jump);
    }
    return true;
}

bool CRemoteCtrlMng::ReadKnobCombList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "KnobCombination");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_knobCombs.clear();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kCommaSeparators);
        KNOB_COMB_INFO comb;
        if (t.size() < 2 || !decimal(t[0], comb.knobKey) || !decimal(t[1], comb.encoderId))
            return s.badValue(i);
        m_knobCombs.push_back(comb);
    }
    return true;
}

bool CRemoteCtrlMng::ReadInvalidChar(QString path)
{
    // These defaults stay in effect when the section fails.
    m_invalidChar = ' ';
    m_invalidUsesText = false;
    m_invalidText.clear();
    CIniFileJob job(path);
    Section s(job, "InvalidChar");
    if (!select(s))
        return false;
    QByteArray item;
    if (!s.single(item))
        return false;
    const QList<QByteArray> t = tokens(item, kBlankSeparators);
    int type = -1;
    if (t.isEmpty() || !decimal(t[0], type))
        type = -1;
    const QByteArray value = t.value(1);
    // Type 0 takes exactly one character, as in "0 *". Type 1 takes up to 69 bytes of text, as in
    // "1 ---". A missing or unparsable type reads as -1 and is reported as undefined.
    if (type == 0) {
        if (value.size() != 1) {
            warn(format(kOnlyOneChar, s.name()));
            return false;
        }
        m_invalidChar = value.at(0);
        return true;
    }
    if (type == 1) {
        m_invalidText = value.left(69);
        m_invalidUsesText = true;
        return true;
    }
    warn(format(kTypeUndefined, type, s.name()));
    return false;
}

bool CRemoteCtrlMng::ReadInitDispWindowTree(QString path)
{
    CIniFileJob job(path);
    Section s(job, "InitDispWindowTree");
    if (!select(s))
        return false;
    QByteArray item;
    if (!s.single(item))
        return false;
    // The single item, trimmed, is parsed as the route the display starts at.
    m_initialRoute = parseRoute(item.trimmed());
    return true;
}

bool CRemoteCtrlMng::ReadDispStyleList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "DispStyleList");
    QList<QByteArray> names;
    if (!readList(s, names, kNumberWasNotFound))
        return false;
    m_dispStyles.clear();
    for (const QByteArray &name : names) {
        auto style = std::make_unique<DISP_STYLE_INFO>();
        style->name = QString::fromLatin1(tokens(name, kCommaSeparators).value(0));
        // A style that fails has said why; its place stays empty so that the
        // indexes of the others keep their meaning.
        if (ReadDispStyleSubList(path, style.get()))
            m_dispStyles.push_back(std::move(style));
        else
            m_dispStyles.push_back(nullptr);
    }
    return true;
}

bool CRemoteCtrlMng::ReadDispStyleSubList(QString path, DISP_STYLE_INFO *style)
{
    CIniFileJob job(path);
    Section s(job, style->name.toLatin1());
    if (!select(s))
        return false;
    int paramSize = 0;
    if (!s.number("ParamSize", paramSize))
        return false;
    if (paramSize <= 0) {
        style->paramCount = 0;
        warn(format(kNumberWrong, "ParamSize", paramSize, s.name()));
        return false;
    }
    // paramCount is set before the list is read, so it stays set even if an item is missing.
    style->paramCount = paramSize;
    QList<QByteArray> items;
    if (!s.list(items))
        return false;
    for (const QByteArray &item : items) {
        const int comma = item.indexOf(',');
        DISP_STYLE entry;
        // An item is "number,label", split at its first comma; with no comma, the label is empty.
        entry.number = comma < 0 ? item : item.left(comma);
        entry.label = comma < 0 ? QByteArray() : item.mid(comma + 1);
        style->items.push_back(entry);
    }
    return true;
}

bool CRemoteCtrlMng::ReadBitMaskPatternList(QString path)
{
    CIniFileJob job(path);
    Section s(job, "BitMaskPattern");
    QList<QByteArray> items;
    if (!readList(s, items))
        return false;
    m_bitMasks.clear();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QByteArray> t = tokens(items[i], kCommaSeparators);
        int count = 0;
        BIT_MASK mask;
        // The byte count must match the hex digits: for example, "2,0F0F" has 4 digits, making 2
        // bytes. The same hex is also kept as the numeric mask.
        if (t.size() < 2 || !decimal(t[0], count) || !hexBytes(t[1], mask.bytes) || t[1].size() / 2 != count
            || !hexNumber(t[1], mask.mask))
            return s.badValue(i);
        mask.byteCount = count;
        m_bitMasks.push_back(mask);
    }
    return true;
}

// Sections "ParamSelectType1", "ParamSelectType2" and onward are read until one is missing, and
// type n fills m_selectTables[n - 1]. Items "1" up to "CategoryNum" are each "name,short
// name,min,max,string table". A missing item ends that type.
void CRemoteCtrlMng::ReadParamSelectInfo(QString path)
{
    for (auto &list : m_selectTables)
        list.clear();
    CIniFileJob job(path);
    if (!job.Opened())
        return;
    for (int type = 1; type < RemoteCtrl::SelectTypes; ++type) {
        const QByteArray name = "ParamSelectType" + QByteArray::number(type);
        if (!job.GetSection(name.constData(), nullptr))
            break;
        int count = 0;
        if (!job.GetItem("CategoryNum", count, 0))
            continue;
        for (int i = 1; i <= count; ++i) {
            QByteArray item;
            if (!job.GetItem(QByteArray::number(i).constData(), item, 0))
                break;
            const QList<QByteArray> t = tokens(item, ",\t");
            PARAM_SELECT_CATEGORY_DATA category;
            // A row without its five fields has no range to step through.
            if (t.size() < 5 || !decimal(t[2], category.min) || !decimal(t[3], category.max)
                || !decimal(t[4], category.strTable))
                continue;
            // The name is cut to 49 bytes and the short name to 29.
            category.name = t[0].left(49);
            category.shortName = t[1].left(29);
            m_selectTables[type - 1].push_back(category);
        }
    }
}

// Restores the same defaults the readers fall back on: a bank count of 1, a blank invalid
// character and empty routes. It also clears m_parts, m_route and m_lastChanged, which no reader
// sets.
void CRemoteCtrlMng::DeleteTables()
{
    m_templatePath.clear();
    m_initMessages = CStrArray();
    m_keys.clear();
    m_faders.clear();
    m_encoders.clear();
    m_windows.clear();
    m_windForms.clear();
    m_lcdAddrs.clear();
    m_faderAddrs.clear();
    m_masterAddress.clear();
    m_faderMidiFormat = 0;
    m_masterMidiFormat = 0;
    m_topWindows.clear();
    m_bankCount = 1;
    m_parts.clear();
    m_displayTime = 0;
    m_initialRoute.fill(RemoteCtrl::RouteEnd);
    m_route.fill(RemoteCtrl::RouteEnd);
    m_keyOnJumps.clear();
    m_knobCombs.clear();
    m_invalidUsesText = false;
    m_invalidChar = ' ';
    m_invalidText.clear();
    m_dispStyles.clear();
    m_bitMasks.clear();
    for (auto &list : m_selectTables)
        list.clear();
    m_lastChanged = nullptr;
}
