// The voice list of a part against the service on the reference data: the
// voice highlighted is put on the part at once (bank select only when the
// bank changes), OK keeps it, Cancel puts the part's voice back; the two
// search modes keep the voice; a bank without voices ends the search.
#include "VoiceDialogFixture.h"

#include "addons/dialogs/VoiceList.h"
#include "console/service/SettingsKeys.h"
#include "interfaces/IZantorVoiceData.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

using namespace DialogRig;

namespace {

constexpr short kPart = 2;
constexpr short kElement = 0x37; // the part's block: bank select MSB 0, LSB 1, program 2

class VoiceListTest : public VoiceDialogTest
{
protected:
    void SetUp() override
    {
        CEditorSettings().clear();
        VoiceDialogTest::SetUp();
        if (HasFatalFailure())
            return;
        setPartVoice(63, 0, 0);
    }

    void setPartVoice(int msb, int lsb, int program)
    {
        api->MAPI_setIndParam(kElement, 0, kPart, msb, 0, IMemAPI::PostMarkDirty);
        api->MAPI_setIndParam(kElement, 1, kPart, lsb, 0, IMemAPI::PostMarkDirty);
        api->MAPI_setIndParam(kElement, 2, kPart, program, 0, IMemAPI::PostMarkDirty);
        port.clear();
    }

    // (msb, lsb, program) of the part in memory.
    QList<int> partVoice() const
    {
        return {api->MAPI_getIndParam(kElement, 0, kPart, false, nullptr),
                api->MAPI_getIndParam(kElement, 1, kPart, false, nullptr),
                api->MAPI_getIndParam(kElement, 2, kPart, false, nullptr)};
    }

    // The part parameters sent since the last clear, as "param=value".
    QStringList sent()
    {
        QStringList out;
        for (const QByteArray &m : port.messages())
            if (m.size() >= 9 && uchar(m.at(4)) == kElement && m.at(5) == kPart)
                out.append(QStringLiteral("%1=%2").arg(int(m.at(6))).arg(int(m.at(7))));
        port.clear();
        return out;
    }

    int run(const std::function<void(VoiceList *)> &step, VoiceList *dialog = nullptr)
    {
        if (!dialog)
            dialog = new Wired<VoiceList>(api);
        dialog->setChannel(kPart);
        Driver driver([&] {
            if (modal<VoiceList>() != dialog)
                return false;
            step(dialog);
            return true;
        });
        const int result = dialog->execute();
        EXPECT_FALSE(driver.timedOut);
        return result;
    }

    static void activate(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

TEST_F(VoiceListTest, HighlightAuditionsAndCancelRestoresThePartsVoice)
{
    CEditorSettings().setValue(SettingsKey::VoiceSeachMode, 0);
    QStringList onRow, onBank;
    QList<int> afterBank;
    const int result = run([&](VoiceList *d) {
        EXPECT_EQ(d->searchMode(), 0);
        EXPECT_EQ(d->BankComboBox->currentIndex(), 0);
        EXPECT_EQ(d->VoiceListBox->currentRow(), 0);
        EXPECT_EQ(d->VoiceListBox->count(), 128);
        EXPECT_TRUE(d->OKButton->isEnabled());
        EXPECT_FALSE(d->AuditionCheckBox->isVisible());
        sent();
        d->VoiceListBox->setCurrentRow(5);
        onRow = sent();
        activate(d->BankComboBox, 5); // "Norm User 2": 63/9
        onBank = sent();
        afterBank = partVoice();
        // A search mode chosen in a run that ends with Cancel is forgotten.
        activate(d->SearchModeComboBox, 1);
        sent();
        d->CancelButton->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(onRow, QStringList({"2=5"})) << "the same bank: the program only";
    EXPECT_EQ(onBank, QStringList({"0=63", "1=9", "2=0"}));
    EXPECT_EQ(afterBank, QList<int>({63, 9, 0}));
    // Cancel sends the part's voice again first; the service's restore of the
    // voice data the audition touched follows.
    EXPECT_EQ(sent().mid(0, 3), QStringList({"0=63", "1=0", "2=0"}));
    EXPECT_EQ(partVoice(), QList<int>({63, 0, 0}));
    EXPECT_EQ(CEditorSettings().value(SettingsKey::VoiceSeachMode).toInt(), 0);
}

TEST_F(VoiceListTest, OkKeepsTheVoiceAndRemembersTheSearchMode)
{
    // No setting: category mode, the default.
    const int result = run([&](VoiceList *d) {
        EXPECT_EQ(d->searchMode(), 1);
        EXPECT_EQ(d->BankComboBox->count(), VoiceList::kCategoryCount);
        activate(d->SearchModeComboBox, 0);
        EXPECT_EQ(d->BankComboBox->currentIndex(), 0);
        EXPECT_EQ(d->VoiceListBox->currentRow(), 0) << "the same voice after the switch";
        d->VoiceListBox->setCurrentRow(7);
        sent();
        d->OKButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(sent(), QStringList({"0=63", "1=0", "2=7"})) << "OK sends bank select and program again";
    EXPECT_EQ(partVoice(), QList<int>({63, 0, 7}));
    EXPECT_EQ(CEditorSettings().value(SettingsKey::VoiceSeachMode).toInt(), 0);
}

TEST_F(VoiceListTest, CategoryModeListsEveryBankAndKeepsTheVoiceAcrossModes)
{
    setPartVoice(63, 9, 3); // "Norm User 2", voice 4
    CEditorSettings().setValue(SettingsKey::VoiceSeachMode, 1);
    QString display;
    api->MAPI_getDisplayStringForValue(kPart, 7, &display, nullptr, 3, 0, 9, 63);
    ASSERT_FALSE(display.isEmpty());
    run([&](VoiceList *d) {
        QString category;
        voices->voiceNameCategory(1, 3, category); // memory bank 1 is "Norm User 2"
        int index = -1;
        for (int i = 0; i < VoiceList::kCategoryCount; ++i)
            if (category == QLatin1String(VoiceList::kCategories[i].code))
                index = i;
        EXPECT_EQ(d->BankComboBox->currentIndex(), index);
        ASSERT_NE(d->VoiceListBox->currentItem(), nullptr);
        EXPECT_EQ(d->VoiceListBox->currentItem()->text(), QStringLiteral("USR2-") + display);
        // Bank order, then voice order: the first row is the first bank's.
        EXPECT_TRUE(d->VoiceListBox->item(0)->text().startsWith(QStringLiteral("PRE1-")));
        activate(d->SearchModeComboBox, 0);
        EXPECT_EQ(d->BankComboBox->currentIndex(), 5);
        EXPECT_EQ(d->VoiceListBox->currentRow(), 3);
        activate(d->SearchModeComboBox, 1);
        ASSERT_NE(d->VoiceListBox->currentItem(), nullptr);
        EXPECT_EQ(d->VoiceListBox->currentItem()->text(), QStringLiteral("USR2-") + display);
        d->CancelButton->click();
    });
    EXPECT_EQ(partVoice(), QList<int>({63, 9, 3}));
}

// A part voice from a bank that is not listed: the dialog shows the first
// voice of the first bank and puts it on the part.
TEST_F(VoiceListTest, AVoiceNotListedFallsBackToTheFirstVoice)
{
    CEditorSettings().setValue(SettingsKey::VoiceSeachMode, 0);
    setPartVoice(0, 0, 5);
    QList<int> shown;
    run([&](VoiceList *d) {
        EXPECT_EQ(d->BankComboBox->currentIndex(), 0);
        EXPECT_EQ(d->VoiceListBox->currentRow(), 0);
        shown = partVoice();
        d->CancelButton->click();
    });
    EXPECT_EQ(shown, QList<int>({63, 0, 0}));
    EXPECT_EQ(partVoice(), QList<int>({0, 0, 5}));
}

// The first display bank has no voices (a bank select the service lists no
// voice for): the fall-back to it ends there, with an empty list and OK
// disabled, in both modes.
class EmptyFirstBank : public Wired<VoiceList>
{
public:
    using Wired<VoiceList>::Wired;
    void makeDataMap() override
    {
        Wired<VoiceList>::makeDataMap();
        if (!m_bankLsb.isEmpty()) {
            m_bankLsb[0] = 127;
            m_bankMsb[0] = 127;
        }
    }
};

TEST_F(VoiceListTest, FirstBankWithoutVoicesEndsTheFallBack)
{
    CEditorSettings().setValue(SettingsKey::VoiceSeachMode, 0);
    setPartVoice(0, 0, 5); // not listed: falls back to the first bank
    bool okEnabled = true;
    int rows = -1;
    run(
        [&](VoiceList *d) {
            okEnabled = d->OKButton->isEnabled();
            rows = d->VoiceListBox->count();
            d->OKButton->click(); // disabled: nothing
            d->CancelButton->click();
        },
        new EmptyFirstBank(api));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(partVoice(), QList<int>({0, 0, 5}));
}

} // namespace
