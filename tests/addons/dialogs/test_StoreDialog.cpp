// The store dialog against the service on the reference data: which banks
// it offers for the edit voice, the name rules, and what Store stores.
#include "VoiceDialogFixture.h"

#include "addons/dialogs/StoreDialog.h"
#include "interfaces/IZantorVoiceData.h"
#include "utilities/TDocuSaveLoad.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <ostream>

using namespace DialogRig;

namespace {

class StoreDialogTest : public VoiceDialogTest
{
protected:
    int run(const std::function<void(StoreDialog *)> &step)
    {
        auto *dialog = new Wired<StoreDialog>(api);
        Driver driver([&] {
            if (modal<StoreDialog>() != dialog)
                return false;
            step(dialog);
            return true;
        });
        const int result = dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        return result;
    }

    static QStringList banks(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
        return out;
    }

    static int selectedRow(QTreeWidget *list)
    {
        const auto selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
    }

    // What a store may mark modified: the document (as the service and as
    // the host see it), the edit buffer and the voice library.
    struct Marks
    {
        bool document, hostDocument, editBuffer, voiceLibrary;
        bool operator==(const Marks &o) const
        {
            return document == o.document && hostDocument == o.hostDocument && editBuffer == o.editBuffer
                && voiceLibrary == o.voiceLibrary;
        }
        friend std::ostream &operator<<(std::ostream &out, const Marks &m)
        {
            return out << "document " << m.document << ", host's document " << m.hostDocument << ", edit buffer "
                       << m.editBuffer << ", voice library " << m.voiceLibrary;
        }
    };
    Marks marks() const
    {
        auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(api->MAPI_qself());
        return {service->documentModified(), document && document->DSL_documentDirty(),
                voices->isEditBufferDirty(), voices->isVoiceLibraryDirty()};
    }
    // The edit voice of (bank, voice) loaded and nothing marked modified;
    // what the loading sent is forgotten.
    void loadUnmarked(short bank, short voice)
    {
        ASSERT_TRUE(voices->loadToEditBuffer(bank, voice, false));
        voices->ObserveEditVoiceName();
        service->setDocumentModified(false);
        if (auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(api->MAPI_qself()))
            document->DSL_setDocumentDirty(false);
        voices->setEditBufferDirty(false);
        voices->setVoiceLibraryDirty(false);
        ASSERT_EQ(marks(), (Marks{false, false, false, false}));
        port.clear();
    }
    // The characters of the edit voice's name the port was sent, by position
    // (each a one-value parameter change of the normal voice's name).
    QMap<int, char> sentNameCharacters() const
    {
        QMap<int, char> out;
        for (const QByteArray &m : port.messages())
            if (m.size() == 9 && m.startsWith(QByteArray::fromHex("F07D105F4070")))
                out.insert(uchar(m.at(6)), m.at(7));
        return out;
    }
};

// Only editable banks of the edit voice's kind are offered, the edit voice's
// own bank first chosen, and its row selected in every offered bank.
TEST_F(StoreDialogTest, OffersTheEditableBanksOfTheEditVoicesKind)
{
    const struct
    {
        const char *name;
        short bank, voice;
        QStringList offered;
        int preselected;
    } cases[] = {
        {"normal user voice", 1, 7, {"Norm User 1", "Norm User 2"}, 1},
        {"normal preset voice: its bank is not offered", 6, 4, {"Norm User 1", "Norm User 2"}, 0},
        {"drum voice", 2, 3, {"Drum User"}, 0},
        {"plug-in voice", 4, 2, {"Plug User 1", "Plug User 2", "Plug User 3"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(voices->loadToEditBuffer(c.bank, c.voice, false));
        QStringList offered;
        int preselected = -1, row = -1, rowAfterSwitch = -1, rows = 0;
        QString firstRow;
        run([&](StoreDialog *d) {
            offered = banks(d->MemBankComboBox);
            preselected = d->MemBankComboBox->currentIndex();
            row = selectedRow(d->cVoiceList);
            rows = d->cVoiceList->topLevelItemCount();
            if (rows > 0)
                firstRow = d->cVoiceList->topLevelItem(0)->text(0);
            const int other = d->MemBankComboBox->count() - 1 - preselected;
            d->MemBankComboBox->setCurrentIndex(other);
            emit d->MemBankComboBox->activated(other);
            rowAfterSwitch = selectedRow(d->cVoiceList);
            d->CancelButton->click();
        });
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(preselected, c.preselected);
        EXPECT_EQ(row, c.voice);
        EXPECT_EQ(rowAfterSwitch, c.voice) << "another bank selects the edit voice's number again";
        EXPECT_GT(rows, c.voice);
        EXPECT_EQ(firstRow, QStringLiteral("  1"));
    }
}

// What the user types and what is stored as the edit voice's name and in
// the chosen slot.
TEST_F(StoreDialogTest, NameRules)
{
    const struct
    {
        const char *name;
        QString typed;
        QString shown;  // in the name edit before Store
        QString stored; // the edit voice's name after Store
    } cases[] = {
        {"blanks only", QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("Untitled")},
        {"inner blanks kept", QStringLiteral("A B"), QStringLiteral("A B"), QStringLiteral("A B")},
        {"yen becomes backslash", QStringLiteral("ab") + QChar(0x00A5) + QStringLiteral("c"),
         QStringLiteral("ab\\c"), QStringLiteral("ab\\c")},
        {"at most ten characters", QStringLiteral("12345678901"), QStringLiteral("1234567890"),
         QStringLiteral("1234567890")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(voices->loadToEditBuffer(0, 2, false));
        QSignalSpy stored(api->MAPI_qself(), SIGNAL(voiceStored(int,int)));
        QString shown;
        const int result = run([&](StoreDialog *d) {
            d->cVoiceNameEdit->clear();
            QTest::keyClicks(d->cVoiceNameEdit, c.typed);
            shown = d->cVoiceNameEdit->text();
            d->MemBankComboBox->setCurrentIndex(1); // "Norm User 2"
            emit d->MemBankComboBox->activated(1);
            d->cVoiceList->topLevelItem(5)->setSelected(true);
            d->cVoiceList->setCurrentItem(d->cVoiceList->topLevelItem(5));
            d->StoreButton->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(voices->getEditVoiceName().trimmed(), c.stored.trimmed());
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().at(0).toInt(), 1) << "Norm User 2";
        EXPECT_EQ(stored.first().at(1).toInt(), 5) << "the row is the voice number";
        // The slot holds the edit voice with its name.
        ASSERT_TRUE(voices->loadToEditBuffer(1, 5, false));
        EXPECT_EQ(voices->getEditVoiceName(), c.stored);
    }
}

// The dialog offers the loaded voice's name, and the slot is stored under
// the name typed: read from the voice memory, not from the edit voice.
TEST_F(StoreDialogTest, OffersTheLoadedNameAndStoresTheTypedOne)
{
    voices->setVoiceName(1, 4, QStringLiteral("Lead Four"));
    ASSERT_TRUE(voices->loadToEditBuffer(1, 4, false));
    QString offered;
    const int result = run([&](StoreDialog *d) {
        offered = d->cVoiceNameEdit->text();
        d->cVoiceNameEdit->clear();
        QTest::keyClicks(d->cVoiceNameEdit, QStringLiteral("Pad 1"));
        d->cVoiceList->setCurrentItem(d->cVoiceList->topLevelItem(6));
        d->StoreButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(offered, QStringLiteral("Lead Four"));
    QString category;
    EXPECT_EQ(voices->voiceNameCategory(1, 6, category), QStringLiteral("Pad 1"));
    EXPECT_EQ(voices->voiceNameCategory(1, 4, category), QStringLiteral("Lead Four"));
}

// A store the service refuses says so, keeps the dialog open with the name
// typed, and changes nothing: the edit voice keeps its name, the instrument
// is sent nothing and nothing is marked modified.
TEST_F(StoreDialogTest, ARefusedStoreSaysSoAndChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(loadUnmarked(0, 2));
    const QString before = voices->getEditVoiceName();
    QSignalSpy stored(api->MAPI_qself(), SIGNAL(voiceStored(int,int)));
    Answers answers;
    bool stillOpen = false;
    QString shown;
    const int result = run([&](StoreDialog *d) {
        // A row past the bank's last voice: a slot the service refuses.
        const int voices = d->cVoiceList->topLevelItemCount();
        auto *past = new QTreeWidgetItem(QStringList{QString::number(voices + 1), QString()});
        d->cVoiceList->addTopLevelItem(past);
        d->cVoiceList->setCurrentItem(past);
        d->cVoiceNameEdit->setText(QStringLiteral("Other"));
        d->StoreButton->click();
        flushDeletes();
        stillOpen = d->isVisible();
        shown = d->cVoiceNameEdit->text();
        d->CancelButton->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(shown, QStringLiteral("Other"));
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(voices->getEditVoiceName(), before);
    EXPECT_EQ(port.messages(), QList<QByteArray>()) << "nothing is sent";
    EXPECT_EQ(marks(), (Marks{false, false, false, false})) << "nothing is marked modified";
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes.first().caption, QStringLiteral("RX1/RX2 Editor"));
    EXPECT_TRUE(answers.boxes.first().text.contains(QStringLiteral("Norm User 1, voice 129")))
        << answers.boxes.first().text.toStdString();
}

// A store that is taken renames the edit voice as it did before: the
// instrument is sent the characters of the new name that changed, the slot
// takes the name, and the store leaves the document modified, the voice
// library to be saved and the edit buffer without changes of its own.
TEST_F(StoreDialogTest, AStoreThatIsTakenRenamesTheEditVoiceAndTellsTheInstrument)
{
    ASSERT_NO_FATAL_FAILURE(loadUnmarked(0, 2));
    const QString before = voices->getEditVoiceName();
    ASSERT_FALSE(before.isEmpty());
    QSignalSpy stored(api->MAPI_qself(), SIGNAL(voiceStored(int,int)));
    const int result = run([&](StoreDialog *d) {
        d->cVoiceNameEdit->setText(QStringLiteral("Pad 1"));
        d->MemBankComboBox->setCurrentIndex(1); // "Norm User 2"
        emit d->MemBankComboBox->activated(1);
        d->cVoiceList->setCurrentItem(d->cVoiceList->topLevelItem(5));
        d->StoreButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(voices->getEditVoiceName(), QStringLiteral("Pad 1"));
    QString category;
    EXPECT_EQ(voices->voiceNameCategory(1, 5, category), QStringLiteral("Pad 1"));
    // The characters that changed, and only they, each once.
    const QByteArray was = before.toLatin1().leftJustified(10, '\0', true);
    const QByteArray now = QByteArrayLiteral("Pad 1").leftJustified(10, '\0');
    QMap<int, char> changed;
    for (int i = 0; i < 10; ++i)
        if (was.at(i) != now.at(i))
            changed.insert(i, now.at(i));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(sentNameCharacters(), changed);
    EXPECT_EQ(port.messages().size(), changed.size()) << "the rename alone is sent";
    EXPECT_EQ(marks(), (Marks{true, true, false, true}));
}

// A name outside 7-bit ASCII is refused: a warning, the name at opening
// back in the edit, nothing stored, the dialog still open.
TEST_F(StoreDialogTest, NonAsciiNameIsRefused)
{
    ASSERT_TRUE(voices->loadToEditBuffer(0, 2, false));
    const QString before = voices->voiceName(0, 3);
    QString opening;
    Answers answers;
    bool stillOpen = false;
    QString restored;
    run([&](StoreDialog *d) {
        opening = d->cVoiceNameEdit->text();
        d->cVoiceNameEdit->setText(QStringLiteral("Caf") + QChar(0x00E9));
        d->cVoiceList->setCurrentItem(d->cVoiceList->topLevelItem(3));
        d->StoreButton->click();
        stillOpen = d->isVisible();
        restored = d->cVoiceNameEdit->text();
        d->CancelButton->click();
    });
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes.first().text, QStringLiteral("Use the ASCII characters only"));
    EXPECT_EQ(answers.boxes.first().caption, QStringLiteral("RX1/RX2 Editor"));
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(opening.isEmpty());
    EXPECT_EQ(restored, opening);
    EXPECT_EQ(voices->voiceName(0, 3), before);
}

// Store without a chosen slot does nothing; Cancel stores nothing.
TEST_F(StoreDialogTest, NothingStoredWithoutARowOrOnCancel)
{
    ASSERT_TRUE(voices->loadToEditBuffer(0, 2, false));
    const QString before = voices->voiceName(1, 0);
    bool stillOpen = false;
    const int result = run([&](StoreDialog *d) {
        d->MemBankComboBox->setCurrentIndex(1);
        emit d->MemBankComboBox->activated(1); // the edit voice's row 2 is selected again
        d->cVoiceList->clearSelection();
        d->cVoiceNameEdit->setText(QStringLiteral("Other"));
        d->StoreButton->click();
        stillOpen = d->isVisible();
        d->CancelButton->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(voices->voiceName(1, 0), before);
    EXPECT_NE(voices->getEditVoiceName().trimmed(), QStringLiteral("Other"));
}

} // namespace
