// The setup dialog against the service with two port doubles that list
// ports as the host's port accessor does: what it shows (stored 0s are
// choices, not gaps), and what OK writes and hands back to the service.
#include "DialogRig.h"

#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "addons/dialogs/SetupDialog.h"
#include "console/service/SettingsKeys.h"
#include "interfaces/IMIDIPortAccessor.h"
#include "utilities/TDocuSaveLoad.h"
#include "widgets/CDial_KELVA.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <array>

using namespace DialogRig;

namespace {

using DialogRig::PortDouble;

QUuid id(int n)
{
    return QUuid(0x1000u + uint(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
}

// A port double that announces fresh lists, as the component's proxies do.
class AnnouncingPort : public QObject, public PortDouble
{
    Q_OBJECT
signals:
    void portListsChanged();
};

class SetupDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEditorSettings().clear();
        ASSERT_TRUE(m_folder.ok());
        m_service = std::make_unique<ServiceFixture::Service>();
        api = m_service->api;
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(m_service->loaded());
        main.maps[0].insert(id(1), QStringLiteral("1;Synth In<[Inp]>"));
        main.maps[0].insert(id(2), QStringLiteral("2;Other In"));
        main.maps[1].insert(id(3), QStringLiteral("1;Synth Out<[Out]>"));
        remote.maps[0].insert(id(4), QStringLiteral("1;Panel In"));
        ASSERT_EQ(api->MAPI_associate(&main, &prefs, 0, &services), KResult::Ok);
        ASSERT_EQ(api->MAPI_associate(&remote, &prefs, 1, nullptr), KResult::Ok);
    }

    void TearDown() override
    {
        flushDeletes();
        if (api) {
            api->MAPI_associate(nullptr, nullptr, 1, nullptr);
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        }
        m_service.reset();
        CDial_KELVA::setVerticalMode(false);
    }

    // Runs the dialog; inside, step sees it and presses a button.
    bool run(const std::function<void(SetupDialog *)> &step)
    {
        auto *dialog = new Wired<SetupDialog>(api);
        bool shown = false;
        Driver driver([&] {
            if (modal<SetupDialog>() != dialog)
                return false;
            shown = true;
            step(dialog);
            return true;
        });
        dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        return shown;
    }

    // The device nibble of the next parameter change the service sends.
    int sentDevice()
    {
        main.written.clear();
        const int v = api->MAPI_getIndParam(0x37, 0x0D, 2, false, nullptr);
        api->MAPI_setIndParam(0x37, 0x0D, 2, v == 0 ? 1 : v - 1, 0, IMemAPI::PostMarkDirty);
        if (main.written.isEmpty() || main.written.last().size() < 3)
            return -1;
        return main.written.last().at(2) & 0x0F;
    }

    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
        return out;
    }

    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    std::unique_ptr<ServiceFixture::Service> m_service;
    IMemAPI *api = nullptr;
    SessionRig::FakePrefs prefs;
    SessionRig::FakeClientServices services;
    AnnouncingPort main;
    PortDouble remote;
};

// Device number 1 is index 0 and 0 ms is the first pause: a stored 0 shows
// as chosen. Only a preference without a value falls back to the settings.
TEST_F(SetupDialogTest, StoredZerosShowAsChosen)
{
    const struct
    {
        const char *name;
        QVariant device;   // preference 0
        int deviceSetting; // "ConsoleID"
        QVariant interval; // preference 516
        int intervalSetting;
        int deviceShown;
        const char *intervalShown;
    } cases[] = {
        {"stored zeros", 0, 5, 0, 50, 0, "0 ms"},
        {"stored values", 3, 5, 100, 50, 3, "100 ms"},
        {"interval unset: the settings", 0, 9, QVariant(), 50, 0, "50 ms"},
        {"interval not in the table: the first entry", 15, 0, 7, 50, 15, "0 ms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setProperty(0, c.device);
        if (c.interval.isValid())
            prefs.setProperty(516, c.interval);
        else
            prefs.remove(516);
        {
            CEditorSettings settings;
            settings.setValue(SettingsKey::ConsoleID, c.deviceSetting);
            settings.setValue(SettingsKey::DumpTransmitInterval, c.intervalSetting);
        }
        int device = -1;
        QString interval;
        ASSERT_TRUE(run([&](SetupDialog *d) {
            device = d->DeviceNoComboBox->currentIndex();
            interval = d->DumpIntervalComboBox->currentText();
            d->CancelButton->click();
        }));
        EXPECT_EQ(device, c.deviceShown);
        EXPECT_EQ(interval, QString::fromLatin1(c.intervalShown));
        // Cancel writes nothing back.
        EXPECT_EQ(prefs.getProperty(0), c.device);
    }
}

// The port boxes list the ports without their direction marks; a
// remembered port that is gone is shown as such; OK writes the four ports,
// the device number and the pause to the preferences and the settings,
// selects the ports and hands both proxies to the service again, which
// then talks with the new device number.
TEST_F(SetupDialogTest, OkWritesEveryChoiceAndReassociatesTheProxies)
{
    prefs.setProperty(0, 0);
    prefs.setProperty(8, id(9).toString());
    prefs.setProperty(11, QStringLiteral("Gone Port"));
    main.current[1] = id(3);
    ASSERT_EQ(sentDevice(), 0);
    if (auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(api->MAPI_qself()))
        document->DSL_setDocumentDirty(false);

    QStringList mainIn, mainOut, remoteIn, remoteOut;
    QString mainInShown, mainOutShown;
    ASSERT_TRUE(run([&](SetupDialog *d) {
        mainIn = items(d->MIDIInComboBox);
        mainOut = items(d->MIDIOutComboBox);
        remoteIn = items(d->MIDIInRemoteComboBox);
        remoteOut = items(d->MIDIOutRemoteComboBox);
        mainInShown = d->MIDIInComboBox->currentText();
        mainOutShown = d->MIDIOutComboBox->currentText();
        d->MIDIInComboBox->setCurrentIndex(2);
        d->MIDIInRemoteComboBox->setCurrentIndex(1);
        d->DeviceNoComboBox->setCurrentIndex(3);
        d->DumpIntervalComboBox->setCurrentIndex(7);
        d->DialMovementComboBox->setCurrentIndex(1);
        d->OKButton->click();
    }));
    EXPECT_EQ(mainIn, QStringList({"Not Assigned", "Synth In", "Other In", "N/A - Gone Port"}));
    EXPECT_EQ(mainInShown, QStringLiteral("N/A - Gone Port"));
    EXPECT_EQ(mainOut, QStringList({"Not Assigned", "Synth Out"}));
    EXPECT_EQ(mainOutShown, QStringLiteral("Synth Out"));
    EXPECT_EQ(remoteIn, QStringList({"Not Assigned", "Panel In"}));
    EXPECT_EQ(remoteOut, QStringList({"Not Assigned"}));

    EXPECT_EQ(prefs.getProperty(0).toInt(), 3);
    EXPECT_EQ(prefs.getProperty(516).toInt(), 100);
    EXPECT_EQ(prefs.getProperty(8).toString(), id(2).toString());
    EXPECT_EQ(prefs.getProperty(11).toString(), QStringLiteral("Other In"));
    EXPECT_EQ(prefs.getProperty(9).toString(), id(3).toString());
    EXPECT_EQ(prefs.getProperty(12).toString(), QStringLiteral("Synth Out"));
    EXPECT_EQ(prefs.getProperty(512).toString(), id(4).toString());
    EXPECT_EQ(prefs.getProperty(514).toString(), QStringLiteral("Panel In"));
    EXPECT_EQ(prefs.getProperty(513).toString(), QUuid().toString()) << "Not Assigned: the null id";
    EXPECT_TRUE(prefs.getProperty(515).toString().isEmpty());
    {
        CEditorSettings settings;
        EXPECT_EQ(settings.value(SettingsKey::ConsoleID).toInt(), 3);
        EXPECT_EQ(settings.value(SettingsKey::DumpTransmitInterval).toInt(), 100);
        EXPECT_EQ(settings.value(SettingsKey::InGuid).toString(), id(2).toString());
        EXPECT_EQ(settings.value(SettingsKey::InPort).toString(), QStringLiteral("Other In"));
        EXPECT_EQ(settings.value(SettingsKey::OutGuid).toString(), id(3).toString());
        EXPECT_EQ(settings.value(SettingsKey::InRPort).toString(), QStringLiteral("Panel In"));
        EXPECT_EQ(settings.value(SettingsKey::OutRGuid).toString(), QUuid().toString());
        EXPECT_EQ(settings.value(SettingsKey::VerticalDials).toInt(), 1);
    }
    EXPECT_TRUE(CDial_KELVA::verticalMode());
    ASSERT_FALSE(main.selections.isEmpty());
    EXPECT_EQ(main.selections.last()[0], id(2));
    EXPECT_EQ(main.selections.last()[1], id(3));
    EXPECT_EQ(main.plugs_.last(), 0);
    ASSERT_FALSE(remote.selections.isEmpty());
    EXPECT_EQ(remote.selections.last()[0], id(4));
    EXPECT_TRUE(remote.selections.last()[1].isNull());
    EXPECT_EQ(remote.plugs_.last(), 1);
    EXPECT_EQ(api->MAPI_ioProxy(0), &main);
    EXPECT_EQ(api->MAPI_ioProxy(1), &remote);
    auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(api->MAPI_qself());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->DSL_documentDirty());
    EXPECT_EQ(sentDevice(), 3) << "the service took the new device number";
}

// A remembered port that is gone, left chosen, stays the choice: OK only to
// change the device number keeps the interface's setting. Device 1 and 0 ms
// chosen on OK are stored as 0.
TEST_F(SetupDialogTest, GonePortStaysChosenAndZeroChoicesAreStoredAsSuch)
{
    prefs.setProperty(0, 4);
    prefs.setProperty(516, 20);
    prefs.setProperty(8, id(9).toString());
    prefs.setProperty(512, id(8).toString());
    prefs.setProperty(514, QStringLiteral("Unplugged Panel"));
    ASSERT_TRUE(run([&](SetupDialog *d) {
        EXPECT_EQ(d->MIDIInComboBox->currentText(), QStringLiteral("N/A - ") + id(9).toString())
            << "no remembered name: the id";
        EXPECT_EQ(d->MIDIInRemoteComboBox->currentText(), QStringLiteral("N/A - Unplugged Panel"));
        d->DeviceNoComboBox->setCurrentIndex(0);
        d->DumpIntervalComboBox->setCurrentIndex(0);
        d->OKButton->click();
    }));
    EXPECT_EQ(prefs.getProperty(8).toString(), id(9).toString());
    EXPECT_TRUE(prefs.getProperty(11).toString().isEmpty());
    EXPECT_EQ(prefs.getProperty(512).toString(), id(8).toString());
    EXPECT_EQ(prefs.getProperty(514).toString(), QStringLiteral("Unplugged Panel"));
    EXPECT_EQ(CEditorSettings().value(SettingsKey::InRGuid).toString(), id(8).toString());
    ASSERT_FALSE(main.selections.isEmpty());
    EXPECT_EQ(main.selections.last()[0], id(9)) << "still asked for, so it is used when it comes back";
    EXPECT_EQ(prefs.getProperty(0), QVariant(0));
    EXPECT_EQ(prefs.getProperty(516), QVariant(0));
    // And shown as chosen the next time.
    ASSERT_TRUE(run([&](SetupDialog *d) {
        EXPECT_EQ(d->DeviceNoComboBox->currentIndex(), 0);
        EXPECT_EQ(d->DumpIntervalComboBox->currentText(), QStringLiteral("0 ms"));
        EXPECT_EQ(d->MIDIInRemoteComboBox->currentText(), QStringLiteral("N/A - Unplugged Panel"));
        d->CancelButton->click();
    }));
}

// A device plugged in or out while the dialog is open shifts the host's
// lists: OK stores the ports the boxes showed, not those now at their places.
TEST_F(SetupDialogTest, OkStoresThePortsShownWhenTheListsChangeMeanwhile)
{
    ASSERT_TRUE(run([&](SetupDialog *d) {
        d->MIDIInComboBox->setCurrentIndex(2); // "Other In"
        d->MIDIOutComboBox->setCurrentIndex(1); // "Synth Out"
        main.maps[0].insert(id(0), QStringLiteral("7;Plugged In")); // listed first
        main.maps[1].remove(id(3));
        d->OKButton->click();
    }));
    EXPECT_EQ(prefs.getProperty(8).toString(), id(2).toString());
    EXPECT_EQ(prefs.getProperty(11).toString(), QStringLiteral("Other In"));
    EXPECT_EQ(prefs.getProperty(9).toString(), id(3).toString());
    EXPECT_EQ(prefs.getProperty(12).toString(), QStringLiteral("Synth Out"));
    ASSERT_FALSE(main.selections.isEmpty());
    EXPECT_EQ(main.selections.last()[0], id(2));
    EXPECT_EQ(main.selections.last()[1], id(3));
}

// The dialog opens with the lists it has and takes fresh ones when the
// proxy announces them, each box keeping the port it shows: a remembered
// port that came back shows by its name.
TEST_F(SetupDialogTest, FreshListsReplaceTheShownOnesAndEachBoxKeepsItsPort)
{
    prefs.setProperty(8, id(5).toString());
    prefs.setProperty(11, QStringLiteral("Late In"));
    QStringList inBefore, in, out;
    QString inShown, outShown;
    ASSERT_TRUE(run([&](SetupDialog *d) {
        inBefore = items(d->MIDIInComboBox);
        d->MIDIOutComboBox->setCurrentIndex(1); // "Synth Out"
        main.maps[0].insert(id(5), QStringLiteral("5;Late In"));
        main.maps[1].insert(id(0), QStringLiteral("0;First Out")); // listed first
        emit main.portListsChanged();
        QCoreApplication::processEvents();
        in = items(d->MIDIInComboBox);
        out = items(d->MIDIOutComboBox);
        inShown = d->MIDIInComboBox->currentText();
        outShown = d->MIDIOutComboBox->currentText();
        d->OKButton->click();
    }));
    EXPECT_EQ(inBefore, QStringList({"Not Assigned", "Synth In", "Other In", "N/A - Late In"}));
    EXPECT_EQ(in, QStringList({"Not Assigned", "Synth In", "Other In", "Late In"}));
    EXPECT_EQ(inShown, QStringLiteral("Late In"));
    EXPECT_EQ(out, QStringList({"Not Assigned", "First Out", "Synth Out"}));
    EXPECT_EQ(outShown, QStringLiteral("Synth Out"));
    EXPECT_EQ(prefs.getProperty(8).toString(), id(5).toString());
    EXPECT_EQ(prefs.getProperty(9).toString(), id(3).toString());
}

// Without preferences or a proxy the dialog is not shown.
TEST_F(SetupDialogTest, NotShownWithoutPreferencesOrRemoteProxy)
{
    api->MAPI_associate(nullptr, &prefs, 1, nullptr);
    EXPECT_FALSE(run([](SetupDialog *d) { d->CancelButton->click(); }));
}

} // namespace

#include "test_SetupDialog.moc"
