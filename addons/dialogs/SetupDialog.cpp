/*
 * Builds and runs a setup dialog with four MIDI port boxes, a device number, a bulk pause and a
 * dial mouse mode. execute reads each value from the preferences object reached through memapi(),
 * falling back to QSettings when a preference has no value. It fills the port boxes from each
 * proxy's port list, then runs the dialog modally. While it runs, m_main and m_remote hold the two
 * proxies, so refreshPortBoxes can rebuild the port boxes when a proxy announces new lists. On OK
 * the choices go to both preferences and settings, and the proxies select the chosen ports;
 * afterwards the dialog schedules its own deletion if it still exists.
 */
#include "addons/dialogs/SetupDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"

#include "console/service/SettingsKeys.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "interfaces/MPRecords.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "transport/TMIDITransport.h"
#include "interfaces/GuidConversion.h"
#include "utilities/TDocuSaveLoad.h"
#include "utilities/Utilities.h"
#include "widgets/CDial_KELVA.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstdlib>

// Entry i of the interval box shows kIntervals[i] ms. execute maps a stored value back to an index
// only by exact match, so a stored 30 selects index 5 and a stored 25 falls back to index 0.
const int SetupDialog::kIntervals[SetupDialog::kIntervalCount] = {0, 5, 10, 15, 20, 30, 50, 100};

namespace {

// The item data of a port entry: the port's identity and name, so that what
// OK stores is the port the entry showed, whatever the lists did since.
// "Not Assigned" carries none; a remembered port that is not present carries
// its remembered identity and name, and stays chosen until another is picked.
constexpr int kPortIdRole = Qt::UserRole + 1;
constexpr int kPortNameRole = Qt::UserRole + 2;

// One direction's port list, freed with the list.
class PortList
{
public:
    // m_data starts with count 0 and no entries, so if MIDIPorts fills nothing the list is empty
    // and the destructor frees nothing.
    PortList(TMIDIProxyInOut *proxy, bool output)
    {
        TMIDITransport::MIDIPorts(dynamic_cast<IMIDIPortAccessor *>(proxy), output, &m_data);
    }
    ~PortList()
    {
        // Each name and then the entry array are released with std::free, so they must come from
        // the C allocator. Copying is deleted so each buffer is freed exactly once.
        for (int i = 0; i < m_data.count; ++i)
            std::free(m_data.entries[i].name);
        std::free(m_data.entries);
    }
    PortList(const PortList &) = delete;
    PortList &operator=(const PortList &) = delete;

    int count() const { return m_data.count; }
    // i must be below count(); the entry's Guid is converted to a QUuid for comparison with stored
    // ids.
    QUuid id(int i) const { return Guid2QUuid(m_data.entries[i].identity); }
    // The name without the direction mark a port list may carry.
    QString name(int i) const
    {
        const char16_t *text = m_data.entries[i].name;
        QString name = text ? QString::fromUtf16(text) : QString();
        // Both marks are removed wherever they occur, so a name made only of a mark comes out
        // empty, and in fillPortBox that ends the list.
        name.remove(QStringLiteral("<[Inp]>"));
        name.remove(QStringLiteral("<[Out]>"));
        return name;
    }

private:
    tagMPPORTDATA m_data{0, 0, nullptr};
};

bool hasValue(const QVariant &v)
{
    // A value counts as set unless it is invalid, null or an empty string; a stored 0 still
    // counts, which is what keeps device index 0 and 0 ms from falling back to settings.
    return v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Fills a port box from a list: "Not Assigned", the ports in list order (an
// unnamed port ends them), and a remembered port that is not there now as
// "N/A - " with its name (its identity without one). The entry of current
// becomes the current one; "Not Assigned" when current is null.
void fillPortBox(QComboBox *box, const PortList &list, const QUuid &current, const QString &remembered)
{
    // Signals stay blocked while the box is rebuilt, so clearing and reselecting emit nothing to
    // listeners of the box.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(QApplication::translate("SetupDialog", "Not Assigned"));
    box->setCurrentIndex(0);
    bool matched = false;
    for (int i = 0; i < list.count(); ++i) {
        const QString name = list.name(i);
        // The first unnamed port stops the loop: ports after it are never shown, even if they have
        // names.
        if (name.isEmpty())
            break;
        const QUuid id = list.id(i);
        box->addItem(name);
        box->setItemData(box->count() - 1, id.toString(), kPortIdRole);
        box->setItemData(box->count() - 1, name, kPortNameRole);
        // Only the first entry whose id equals current becomes current; a later duplicate is still
        // added but not selected. A null current matches only a port whose own id is null.
        if (!matched && id == current) {
            box->setCurrentIndex(box->count() - 1);
            matched = true;
        }
    }
    // A remembered port missing from the list gets an entry that keeps its id and name, so OK
    // stores it again instead of dropping it; with remembered name "Synth A" the entry reads "N/A
    // - Synth A", and without a name it shows the id text.
    if (!matched && !current.isNull()) {
        box->addItem(QApplication::translate("SetupDialog", "N/A - ")
                     + (remembered.isEmpty() ? current.toString() : remembered));
        box->setItemData(box->count() - 1, current.toString(), kPortIdRole);
        box->setItemData(box->count() - 1, remembered, kPortNameRole);
        box->setCurrentIndex(box->count() - 1);
    }
}

// The port a box's current entry stands for; null for "Not Assigned".
QUuid chosenPort(const QComboBox *box, QString *name)
{
    const int at = box->currentIndex();
    // "Not Assigned" has no role data; the invalid QVariant gives an empty string, which
    // QUuid::fromString turns into a null id.
    const QUuid id = QUuid::fromString(box->itemData(at, kPortIdRole).toString());
    if (name)
        *name = id.isNull() ? QString() : box->itemData(at, kPortNameRole).toString();
    return id;
}

} // namespace

// The widgets are built in code: a group box holding a grid of label and box rows, then a centred
// OK and Cancel row. Texts and lists come from languageChange and init; a given name becomes the
// object name.
SetupDialog::SetupDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setMinimumSize(397, 255);
    resize(397, 255);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(11, 11, 11, 11);
    top->setSpacing(6);
    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    top->addWidget(GroupBox);
    auto *grid = new QGridLayout(GroupBox);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);

    // Both helpers parent their widget to GroupBox, so the group box owns and deletes them.
    auto label = [this](const char *objectName) {
        auto *l = new QLabel(GroupBox);
        l->setObjectName(QString::fromLatin1(objectName));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto box = [this](const char *objectName) {
        auto *b = new QComboBox(GroupBox);
        b->setObjectName(QString::fromLatin1(objectName));
        return b;
    };
    DumpIntervalComboBox = box("DumpIntervalComboBox");
    MIDIInComboBox = box("MIDIInComboBox");
    DumpIntervalLabel = label("DumpIntervalLabel");
    DialMovementLabel = label("DialMovementLabel");
    MIDIOutComboBox = box("MIDIOutComboBox");
    DeviceNoLabel = label("DeviceNoLabel");
    MIDIInLabel = label("MIDIInLabel");
    MIDIOutRemoteLabel = label("MIDIOutRemoteLabel");
    MIDIOutLabel = label("MIDIOutLabel");
    MIDIInRemotePortLabel = label("MIDIInRemotePortLabel");
    DialMovementComboBox = box("DialMovementComboBox");
    DeviceNoComboBox = box("DeviceNoComboBox");
    MIDIOutRemoteComboBox = box("MIDIOutRemoteComboBox");
    MIDIInRemoteComboBox = box("MIDIInRemoteComboBox");

    // The grid follows this table from top to bottom: remote ports, main ports, then the three
    // short boxes. Labels span columns 0 and 1. Port boxes stretch in column 2 with at least 220
    // px, while the others keep their natural width and a spacer takes the rest.
    const struct
    {
        QLabel *label;
        QComboBox *box;
        bool withSpacer;
    } rows[] = {
        {MIDIInRemotePortLabel, MIDIInRemoteComboBox, false}, {MIDIOutRemoteLabel, MIDIOutRemoteComboBox, false},
        {MIDIInLabel, MIDIInComboBox, false},                 {MIDIOutLabel, MIDIOutComboBox, false},
        {DeviceNoLabel, DeviceNoComboBox, true},              {DumpIntervalLabel, DumpIntervalComboBox, true},
        {DialMovementLabel, DialMovementComboBox, true},
    };
    int r = 0;
    for (const auto &row : rows) {
        grid->addWidget(row.label, r, 0, 1, 2);
        if (row.withSpacer) {
            auto *line = new QHBoxLayout;
            line->addWidget(row.box);
            line->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
            grid->addLayout(line, r, 2);
        } else {
            row.box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row.box->setMinimumWidth(220);
            grid->addWidget(row.box, r, 2);
        }
        ++r;
    }

    auto *buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    buttons->addWidget(OKButton);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(CancelButton);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addLayout(buttons);

    // languageChange fills the device and dial boxes here, which execute later selects indices in;
    // init fills the interval box afterwards.
    languageChange();
    DialogSupport::applyDialogLook(this);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(MIDIInRemoteComboBox, MIDIOutRemoteComboBox);
    setTabOrder(MIDIOutRemoteComboBox, MIDIInComboBox);
    setTabOrder(MIDIInComboBox, MIDIOutComboBox);
    setTabOrder(MIDIOutComboBox, DeviceNoComboBox);
    setTabOrder(DeviceNoComboBox, DumpIntervalComboBox);
    setTabOrder(DumpIntervalComboBox, DialMovementComboBox);
    setTabOrder(DialMovementComboBox, OKButton);
    setTabOrder(OKButton, CancelButton);
    init();
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::init()
{
    // Entries follow the table order, "0 ms" at index 0 up to "100 ms" at index 7, which is the
    // index rule execute relies on both ways.
    DumpIntervalComboBox->clear();
    for (int ms : kIntervals)
        DumpIntervalComboBox->addItem(QString::asprintf("%d ms", ms));
}

void SetupDialog::languageChange()
{
    const char *context = "SetupDialog";
    setWindowTitle(QApplication::translate(context, "Setup"));
    MIDIInRemotePortLabel->setText(QApplication::translate(context, "MIDI In Remote Port :"));
    MIDIOutRemoteLabel->setText(QApplication::translate(context, "MIDI Out Remote Port :"));
    MIDIInLabel->setText(QApplication::translate(context, "MIDI In Port :"));
    MIDIOutLabel->setText(QApplication::translate(context, "MIDI Out Port :"));
    DeviceNoLabel->setText(QApplication::translate(context, "Device No. :"));
    DumpIntervalLabel->setText(QApplication::translate(context, "Bulk Interval :"));
    DialMovementLabel->setText(QApplication::translate(context, "Dial Mouse Control:"));
    OKButton->setText(QApplication::translate(context, "OK"));
    CancelButton->setText(QApplication::translate(context, "Cancel"));

    // clear() resets the current index, so it is saved and restored. On the first call the boxes
    // are empty (index -1), so entry 0 is chosen: "1" and "Rotate".
    const int device = DeviceNoComboBox->currentIndex();
    DeviceNoComboBox->clear();
    // Devices are shown as 1 to 16 while the index runs 0 to 15; execute stores the index, so
    // device "5" is stored as 4.
    for (int n = 1; n <= 16; ++n)
        DeviceNoComboBox->addItem(QString::number(n));
    DeviceNoComboBox->setCurrentIndex(device < 0 ? 0 : device);
    const int drag = DialMovementComboBox->currentIndex();
    DialMovementComboBox->clear();
    DialMovementComboBox->addItem(QApplication::translate(context, "Rotate"));
    DialMovementComboBox->addItem(QApplication::translate(context, "Up/Down or Left/Right"));
    // Index 1 is the up/down mode: execute passes drag == 1 to CDial_KELVA::setVerticalMode.
    DialMovementComboBox->setCurrentIndex(drag < 0 ? 0 : drag);
}

void SetupDialog::SetupMidiComboBox(IPrefsQuery_KELVA *prefs, QSettings &settings, TMIDIProxyInOut *proxy,
                                    bool output, int nameKey, int idKey, const QString &nameSetting,
                                    const QString &idSetting, QComboBox *box)
{
    // Without preferences or a proxy the box is left as it was.
    if (!prefs || !proxy)
        return;
    PortList list(proxy, output);
    // The shown port is taken first from the proxy (identity 1 for output, 0 for input), then from
    // preference idKey, then from setting idSetting; the first non-null id wins, so a stored id
    // shows only when the proxy reports none.
    QUuid current = proxy->portIdentity(output ? 1 : 0);
    if (current.isNull())
        current = QUuid::fromString(prefs->getProperty(idKey).toString());
    if (current.isNull())
        current = QUuid::fromString(settings.value(idSetting).toString());
    const QVariant storedName = prefs->getProperty(nameKey);
    // The name comes from the preference when it has a value, else from settings; it only labels
    // the entry of a port that is not in the list.
    const QString remembered = hasValue(storedName) ? storedName.toString() : settings.value(nameSetting).toString();

    fillPortBox(box, list, current, remembered);
}

QUuid SetupDialog::ReadMidiComboBox(IPrefsQuery_KELVA *prefs, QSettings &settings, TMIDIProxyInOut *proxy,
                                    bool /*output*/, int nameKey, int idKey, const QString &nameSetting,
                                    const QString &idSetting, QComboBox *box)
{
    if (!prefs || !proxy)
        return QUuid();
    QString name;
    const QUuid id = chosenPort(box, &name);
    // The id is written even when null, so "Not Assigned" overwrites an earlier port. An empty
    // name clears the preference with a null QVariant, while settings keep the empty string.
    prefs->setProperty(idKey, id.toString());
    prefs->setProperty(nameKey, name.isEmpty() ? QVariant() : QVariant(name));
    settings.setValue(nameSetting, name);
    settings.setValue(idSetting, id.toString());
    return id;
}

int SetupDialog::execute()
{
    // alive tells whether the dialog was destroyed while exec ran, so nothing after exec touches a
    // deleted object.
    QPointer<SetupDialog> alive(this);
    TransferSupport::fixSize(this);
    // memapi() returns nullptr in this class; without an override nothing is found, the dialog is
    // never shown and execute returns Rejected.
    IMemAPI *mem = memapi();
    if (mem) {
        // A port refresh is requested before the boxes are filled from the lists read so far.
        if (IClientServices *cs = mem->MAPI_cs())
            cs->CS_updatePortInformation();
    }
    CEditorSettings settings;
    IPrefsQuery_KELVA *prefs = mem ? mem->MAPI_prefs() : nullptr;
    TMIDIProxyInOut *main = mem ? mem->MAPI_ioProxy(0) : nullptr;
    TMIDIProxyInOut *remote = mem ? mem->MAPI_ioProxy(1) : nullptr;
    int result = QDialog::Rejected;
    // All three objects are needed. If any is missing the result stays Rejected, but settings are
    // still synced and the dialog still deleted.
    if (prefs && main && remote) {
        // The stored mode is clamped to 0..1, so a stored 7 selects index 1.
        DialMovementComboBox->setCurrentIndex(
            qBound(0, settings.value(SettingsKey::VerticalDials, 0).toInt(), 1));

        // A stored 0 is device 1 and a stored 0 ms a real choice: only a
        // preference without a value falls back to the settings.
        const QVariant device = prefs->getProperty(0);
        const int deviceIndex = hasValue(device) ? device.toInt() : settings.value(SettingsKey::ConsoleID, 0).toInt();
        // An out-of-range index such as 16 or -1 selects device 1.
        DeviceNoComboBox->setCurrentIndex(deviceIndex >= 0 && deviceIndex < 16 ? deviceIndex : 0);
        const QVariant interval = prefs->getProperty(516);
        const int ms = hasValue(interval) ? interval.toInt()
                                          : settings.value(SettingsKey::DumpTransmitInterval, 0).toInt();
        // Index 0 is preselected, then an exact table match replaces it, as traced for kIntervals.
        DumpIntervalComboBox->setCurrentIndex(0);
        for (int i = 0; i < kIntervalCount; ++i)
            if (kIntervals[i] == ms)
                DumpIntervalComboBox->setCurrentIndex(i);

        // Each box gets its proxy, its direction and its pairs of preference keys and setting
        // keys; ReadMidiComboBox receives the same arguments on OK.
        SetupMidiComboBox(prefs, settings, main, false, 11, 8, SettingsKey::InPort, SettingsKey::InGuid,
                          MIDIInComboBox);
        SetupMidiComboBox(prefs, settings, main, true, 12, 9, SettingsKey::OutPort, SettingsKey::OutGuid,
                          MIDIOutComboBox);
        SetupMidiComboBox(prefs, settings, remote, false, 514, 512, SettingsKey::InRPort, SettingsKey::InRGuid,
                          MIDIInRemoteComboBox);
        SetupMidiComboBox(prefs, settings, remote, true, 515, 513, SettingsKey::OutRPort, SettingsKey::OutRGuid,
                          MIDIOutRemoteComboBox);
        // The lists shown are the last ones read; fresher ones replace them
        // when the refresh asked for above has read them.
        m_main = main;
        // The proxies are stored before watching starts, so a queued refreshPortBoxes finds them.
        m_remote = remote;
        watchPortLists(main);
        watchPortLists(remote);
        const QUuid mainNow[2] = {main->portIdentity(0), main->portIdentity(1)};
        // Before exec, each proxy is given back the ports it already reports, main with 0 and
        // remote with 1.
        main->selectPorts(mainNow, 0);
        const QUuid remoteNow[2] = {remote->portIdentity(0), remote->portIdentity(1)};
        remote->selectPorts(remoteNow, 1);

        result = exec();
        // If the dialog was destroyed during exec, its widgets cannot be read, so nothing is
        // stored.
        if (result == QDialog::Accepted && alive) {
            // The document is marked dirty only when the object behind MAPI_qself is a
            // TDocuSaveLoad.
            if (auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(mem->MAPI_qself()))
                document->DSL_setDocumentDirty(true);
            const int drag = DialMovementComboBox->currentIndex();
            settings.setValue(SettingsKey::VerticalDials, drag);
            CDial_KELVA::setVerticalMode(drag == 1);
            const int i = DumpIntervalComboBox->currentIndex();
            // This guard skips storing the interval when the box has no valid current entry.
            if (i >= 0 && i < kIntervalCount) {
                prefs->setProperty(516, kIntervals[i]);
                settings.setValue(SettingsKey::DumpTransmitInterval, kIntervals[i]);
            }
            const int deviceNow = DeviceNoComboBox->currentIndex();
            // The index 0 to 15 is stored, not the number shown.
            prefs->setProperty(0, deviceNow);
            settings.setValue(SettingsKey::ConsoleID, deviceNow);

            // Both boxes of a proxy are read before its selectPorts call, input first and then
            // output, matching portIdentity indices 0 and 1.
            const QUuid mainIds[2] = {
                ReadMidiComboBox(prefs, settings, main, false, 11, 8, SettingsKey::InPort, SettingsKey::InGuid,
                                 MIDIInComboBox),
                ReadMidiComboBox(prefs, settings, main, true, 12, 9, SettingsKey::OutPort, SettingsKey::OutGuid,
                                 MIDIOutComboBox)};
            main->selectPorts(mainIds, 0);
            const QUuid remoteIds[2] = {
                ReadMidiComboBox(prefs, settings, remote, false, 514, 512, SettingsKey::InRPort,
                                 SettingsKey::InRGuid, MIDIInRemoteComboBox),
                ReadMidiComboBox(prefs, settings, remote, true, 515, 513, SettingsKey::OutRPort,
                                 SettingsKey::OutRGuid, MIDIOutRemoteComboBox)};
            remote->selectPorts(remoteIds, 1);
            // Each proxy is associated with the preferences using the same index, 0 or 1, as its
            // MAPI_ioProxy call.
            mem->MAPI_associate(main, prefs, 0, nullptr);
            mem->MAPI_associate(remote, prefs, 1, nullptr);
        }
    }
    // Settings are synced on every path, including when the dialog was never shown.
    settings.sync();
    if (alive) {
        // The proxies are cleared so a queued refresh that runs before deletion skips every box.
        m_main = m_remote = nullptr;
        deleteLater();
    }
    return result;
}

void SetupDialog::watchPortLists(TMIDIProxyInOut *proxy)
{
    // The component's proxies announce fresh lists; other proxies do not.
    auto *source = dynamic_cast<QObject *>(proxy);
    // The signal is looked up by name at run time, so proxies without it are skipped. The
    // connection is queued, so the refresh runs from the event loop, and unique, so the same proxy
    // watched twice connects once.
    if (source && source->metaObject()->indexOfSignal("portListsChanged()") >= 0)
        connect(source, SIGNAL(portListsChanged()), this, SLOT(refreshPortBoxes()),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void SetupDialog::refreshPortBoxes()
{
    // Each box is rebuilt with its shown entry as the current port, so a port that has disappeared
    // stays chosen as an "N/A - " entry under its shown name.
    const struct
    {
        TMIDIProxyInOut *proxy;
        bool output;
        QComboBox *box;
    } boxes[] = {
        {m_main, false, MIDIInComboBox},
        {m_main, true, MIDIOutComboBox},
        {m_remote, false, MIDIInRemoteComboBox},
        {m_remote, true, MIDIOutRemoteComboBox},
    };
    for (const auto &b : boxes) {
        // After execute ends the proxies are null and every box is left alone.
        if (!b.proxy)
            continue;
        QString name;
        const QUuid shown = chosenPort(b.box, &name);
        const PortList list(b.proxy, b.output);
        fillPortBox(b.box, list, shown, name);
    }
}
