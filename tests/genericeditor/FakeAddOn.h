// An add-on for the component's tests: its editors are described by a table
// the test fills, its windows carry IEditorExtensions and a private state,
// and it writes what the component does with it into a log the test reads.
// Header only: the same add-on is built into the fake add-on modules that
// the discovery tests load from a bundle tree.
#pragma once

#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"

#include <QKeySequence>
#include <QLabel>
#include <QCoreApplication>
#include <QMap>
#include <QScrollArea>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

namespace FakeAddOns {

// What the component did, one line per call, from any thread.
class Log
{
public:
    void add(const QString &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(line);
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // The lines that start with prefix.
    QStringList lines(const QString &prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList out;
        for (const QString &line : m_lines)
            if (line.startsWith(prefix))
                out.append(line);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// One editor id of the add-on.
struct Editor
{
    QString menuPath; // empty: no menu item
    uint16_t group = 2100;
    uint16_t position = 2100;
    uint8_t flags = 0x01;
    uint8_t flags2 = 0;
    int subId = 0;
    int selectValue = 0;
    int menuId = -1;
    int itemId = -1;
    QString accelerator;
    QByteArray controlName;
    int controlId = 0;
    // Made with this fixed size when valid.
    QSize fixedSize;
    // A child label with its own font of this point size when above 0.
    int childFontSize = 0;
    // The window is a scroll area holding the editor in its viewport.
    bool inScrollArea = false;

    // An editor of the defaults but for its first or its second flags byte.
    static Editor withFlags(uint8_t flags)
    {
        Editor editor;
        editor.flags = flags;
        return editor;
    }
    static Editor withFlags2(uint8_t flags2)
    {
        Editor editor;
        editor.flags2 = flags2;
        return editor;
    }
};

// Asked of the add-on by the tests through QueryInterface.
constexpr uint8_t kIID_FakeControl_bytes[16] = {0x46, 0x41, 0x4B, 0x45, 0x2D, 0x43, 0x54, 0x52,
                                               0x4C, 0x2D, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31};

class FakeAddOn;

class FakeEditor : public QWidget, public IEditorExtensions
{
public:
    FakeEditor(FakeAddOn *addOn, int subId, const Editor &description);
    ~FakeEditor() override;

    KRESULT ppd_save(QVariant *state) override;
    KRESULT ppd_load(const QVariant *state) override;
    KRESULT EX_postInitialize(IMemAPI *memory) override;
    KRESULT EX_execute() override;
    KRESULT EX_module(IGenericEditorPluginInterface **out) override;

    int subId() const { return m_subId; }
    QVariant m_state;
    QLabel *m_child = nullptr;

private:
    FakeAddOn *m_addOn;
    int m_subId;
};

class FakeAddOn : public IGenericEditorPluginInterface
{
public:
    FakeAddOn(const QUuid &id, const QString &name, Log *log) : m_id(id), m_name(name), m_log(log) {}

    // Called while a window is made or executed; its answer goes into the
    // log line ("lock=N"), e.g. the memory lock depth of the calling thread.
    std::function<int()> probe;
    // Runs inside EX_execute (e.g. a modal dialog).
    std::function<void()> onExecute;
    // Runs inside ppd_load.
    std::function<void()> onPrivateLoad;
    // Runs on each window made, before the server sees it.
    std::function<void(QWidget *)> onCreate;

    QMap<int, Editor> editors;      // editor id (1..n) -> description
    QMap<int, Editor> rawEditors;   // where the raw record differs
    KRESULT uiEventAnswer = KResult::NotImplemented;

    void setLog(Log *log) { m_log = log; }
    const QString &name() const { return m_name; }
    const QUuid &id() const { return m_id; }
    IMemAPI *memory() const { return m_memory; }
    IClientServices *services() const { return m_services; }
    int recordsOut() const { return m_recordsOut.load(); }
    int refs() const { return m_refs.load(); }

    void log(const QString &line) const
    {
        if (m_log)
            m_log->add(line);
    }
    QString lockText() const { return probe ? QStringLiteral(" lock=%1").arg(probe()) : QString(); }

    KRESULT QueryInterface(K_GUID iid, void **out) override
    {
        if (!out)
            return KResult::InvalidArg;
        if (iid == IID_IUnknown() || iid == IID_IGenericEditorPluginInterface()
            || iid == K_GUID::fromBytes(kIID_FakeControl_bytes)) {
            AddRef();
            *out = static_cast<IGenericEditorPluginInterface *>(this);
            return KResult::Ok;
        }
        *out = nullptr;
        return KResult::NoInterface;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        const int now = --m_refs;
        if (now == 0) {
            log(QStringLiteral("release %1").arg(m_name));
            delete this;
        }
        return uint32_t(now);
    }

    KRESULT GP_initialize(IMemAPI *memory, IClientServices *services) override
    {
        m_memory = memory;
        m_services = services;
        log(QStringLiteral("init %1 %2").arg(m_name).arg(services ? "services" : "none"));
        return KResult::Ok;
    }
    KRESULT GP_terminate() override { return KResult::Ok; }
    KRESULT GP_uiEvent(unsigned int code) override
    {
        log(QStringLiteral("ui %1 %2").arg(m_name).arg(code));
        return uiEventAnswer;
    }
    int GP_editorCount(KRESULT *error) override
    {
        if (error)
            *error = KResult::Ok;
        return editors.isEmpty() ? 0 : editors.lastKey();
    }
    TGP_Information *GP_inforamtion(int id, KRESULT *error) override { return record(id, false, error); }
    TGP_Information *GP_rawInformation(int id, KRESULT *error) override { return record(id, true, error); }
    KRESULT GP_releaseInformation(TGP_Information *info) override
    {
        if (!info)
            return KResult::Fail;
        --m_recordsOut;
        delete info;
        return KResult::Ok;
    }
    QWidget *GP_create(int subId, KRESULT *error) override
    {
        if (error)
            *error = KResult::Ok;
        Editor description;
        for (auto it = editors.cbegin(); it != editors.cend(); ++it)
            if ((it->subId >= 1 ? it->subId : it.key()) == subId)
                description = it.value();
        log(QStringLiteral("create %1%2").arg(subId).arg(lockText()));
        auto *editor = new FakeEditor(this, subId, description);
        if (onCreate)
            onCreate(editor);
        if (!description.inScrollArea)
            return editor;
        auto *area = new QScrollArea;
        area->setWidget(editor);
        return area;
    }
    IEditorExtensions *GP_extension(QWidget *window, KRESULT *) override
    {
        if (auto *area = dynamic_cast<QScrollArea *>(window))
            window = area->widget();
        return dynamic_cast<FakeEditor *>(window);
    }
    KRESULT GP_selectSubId(QWidget *window, int value) override
    {
        if (auto *area = dynamic_cast<QScrollArea *>(window))
            window = area->widget();
        auto *editor = dynamic_cast<FakeEditor *>(window);
        log(QStringLiteral("select %1 %2").arg(editor ? editor->subId() : -1).arg(value));
        return KResult::Ok;
    }

    // Only Release deletes the add-on.
    virtual ~FakeAddOn() = default;

private:
    TGP_Information *record(int id, bool raw, KRESULT *error)
    {
        const bool known = editors.contains(id);
        if (error)
            *error = known ? KResult::Ok : KResult::Fail;
        if (!known)
            return nullptr;
        const Editor &e = raw && rawEditors.contains(id) ? rawEditors[id] : editors[id];
        auto *info = new TGP_Information;
        ++m_recordsOut;
        info->addOnId = m_id;
        info->selectValue = e.selectValue;
        info->title = new QString(QStringLiteral("%1 %2").arg(m_name).arg(id));
        if (!e.accelerator.isEmpty())
            info->accelerator = new QKeySequence(e.accelerator);
        if (!e.menuPath.isEmpty())
            info->menuPath = new QString(e.menuPath);
        info->menuGroup = e.group;
        info->itemPosition = e.position;
        info->flags = e.flags;
        info->flags2 = e.flags2;
        for (int i = 0; i < e.controlName.size() && i < 9; ++i)
            info->name[i] = e.controlName.at(i);
        info->controlId = e.controlId;
        info->subId = e.subId;
        info->menuId = e.menuId;
        info->itemId = e.itemId;
        return info;
    }

    std::atomic<int> m_refs{1};
    std::atomic<int> m_recordsOut{0};
    QUuid m_id;
    QString m_name;
    Log *m_log;
    IMemAPI *m_memory = nullptr;
    IClientServices *m_services = nullptr;
};

inline FakeEditor::FakeEditor(FakeAddOn *addOn, int subId, const Editor &description)
    : m_addOn(addOn), m_subId(subId)
{
    setObjectName(QStringLiteral("editor%1").arg(subId));
    setWindowTitle(QStringLiteral("%1 %2").arg(addOn->name()).arg(subId));
    resize(200, 150);
    if (description.fixedSize.isValid())
        setFixedSize(description.fixedSize);
    if (description.childFontSize > 0) {
        m_child = new QLabel(QStringLiteral("Part %1").arg(subId), this);
        QFont font = m_child->font();
        font.setPointSize(description.childFontSize);
        m_child->setFont(font);
    }
}

inline FakeEditor::~FakeEditor()
{
    m_addOn->log(QStringLiteral("destroy %1%2").arg(m_subId).arg(m_addOn->lockText()));
}

inline KRESULT FakeEditor::ppd_save(QVariant *state)
{
    const bool gui = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    m_addOn->log(QStringLiteral("save %1 %2").arg(m_subId).arg(gui ? "gui" : "other"));
    *state = m_state;
    return KResult::Ok;
}

inline KRESULT FakeEditor::ppd_load(const QVariant *state)
{
    m_addOn->log(QStringLiteral("load %1").arg(m_subId));
    m_state = *state;
    if (m_addOn->onPrivateLoad)
        m_addOn->onPrivateLoad();
    return KResult::Ok;
}

inline KRESULT FakeEditor::EX_postInitialize(IMemAPI *memory)
{
    m_addOn->log(QStringLiteral("post %1 %2").arg(m_subId).arg(memory ? "memory" : "none"));
    return KResult::Ok;
}

inline KRESULT FakeEditor::EX_execute()
{
    m_addOn->log(QStringLiteral("execute %1%2").arg(m_subId).arg(m_addOn->lockText()));
    if (m_addOn->onExecute)
        m_addOn->onExecute();
    return KResult::Ok;
}

inline KRESULT FakeEditor::EX_module(IGenericEditorPluginInterface **out)
{
    if (!out)
        return KResult::Fail;
    *out = m_addOn;
    return KResult::Ok;
}

} // namespace FakeAddOns
