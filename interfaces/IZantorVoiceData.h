// The voice side of the parameter memory: bank and voice names, the edit
// buffer, compare and monitor modes, the clipboard, voice import, the document's
// file name, plug-in boards and the native-parameter dialogs.
//
// The session object behind IMemAPI::MAPI_qself implements it; callers reach it
// by a dynamic cast or qobject_cast of that QObject and call by position, so the
// 59 slots below are a contract between deliverables. No virtual destructor and
// no reference counting: the object lives as long as the memory service.
//
// Threads: GUI thread only (operations emit signals, open editors and create
// Qt objects). Without a memory root every operation does nothing and returns
// its neutral result: false, a null QString, -1 (bank types) or null.
// Banks and voices are 0-based; strings are returned by value.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CLibraryFile;
class IClientServices;
class QWidget;

class IZantorVoiceData
{
public:
    // Gives an import library back to the voice data that opened it.
    struct ImportLibraryCloser
    {
        IZantorVoiceData *voiceData = nullptr;
        void operator()(CLibraryFile *lib) const
        {
            if (voiceData)
                voiceData->closeImportFile(lib);
        }
    };
    // An open import library, closed when its holder goes; the voice data
    // that opened it must outlive it.
    using ImportLibrary = std::unique_ptr<CLibraryFile, ImportLibraryCloser>;
    // GUI thread. loadImportFile, with a holder; empty when the file cannot
    // be read (the reason was shown).
    ImportLibrary openImportFile(const QString &path)
    {
        return ImportLibrary(loadImportFile(path), ImportLibraryCloser{this});
    }

    // 1. A new import library for the voice file at path (owned by the caller,
    //    given back through closeImportFile), or null when it cannot be read.
    //    openImportFile below hands it over in a holder that gives it back.
    virtual CLibraryFile *loadImportFile(QString path) = 0;
    // 2. Deletes an import library; null does nothing.
    virtual void closeImportFile(CLibraryFile *lib) = 0;
    // 3. Copies one import voice into the voice memory; false when it cannot.
    virtual bool copyToMainVoices(CLibraryFile *lib, short srcBank, short srcVoice, short dstBank,
                                  short dstVoice, bool notify) = 0;
    // 4. The bank's name when it is editable, else null.
    virtual QString importBankName(CLibraryFile *lib, short bank) = 0;
    // 5. The bank's type when it is editable, else -1.
    virtual int importBankType(CLibraryFile *lib, short bank) = 0;
    // 6. The voice's name in the import library, null when lib or voice is out of range.
    virtual QString importVoiceName(CLibraryFile *lib, short bank, short voice) = 0;
    // 7. The bank's category name; null for a negative bank or past the last one.
    virtual QString bankName(short bank) = 0;
    // 8. The bank's type; -1 for a negative bank or past the last one.
    virtual int bankType(short bank) = 0;
    // 9. The name of the display bank with this bank select pair, else null.
    virtual QString shortBankName(int msb, int lsb) = 0;
    // 10. Whether the bank may be written; false past the last bank.
    virtual bool isBankEditable(short bank) = 0;
    // 11. The n-th display bank's name and its table id and bank select pair;
    //     null with the three outputs 0 past the last one.
    virtual QString nthDisplayBank(short n, short &tableId, short &msb, short &lsb) = 0;
    // 12. The stored voice's name, null when there is none.
    virtual QString voiceName(short bank, short voice) = 0;
    // 13. The stored voice's name with its category in category; both null on failure.
    virtual QString voiceNameCategory(short bank, short voice, QString &category) = 0;
    // 14. Renames a stored voice; an invalid position changes nothing.
    virtual void setVoiceName(short bank, short voice, const QString &name) = 0;
    // 15. Makes the voice its bank's initial voice; false when it cannot.
    virtual bool initVoice(short bank, short voice) = 0;
    // 16. Loads a stored voice into the edit buffer (optionally auditioning it);
    //     false when the copy fails (the editor state is then unchanged).
    virtual bool loadToEditBuffer(short bank, short voice, bool monitor) = 0;
    // 17. Stores the edit buffer as a voice; false when the copy fails.
    virtual bool storeEditBuffer(short bank, short voice) = 0;
    // 18. Enters or leaves compare mode. Cannot fail.
    virtual void setCompareMode(bool on) = 0;
    // 19. Whether compare mode is on.
    virtual bool compareMode() = 0;
    // 20. Switches monitor mode. Cannot fail.
    virtual void setMonitorMode(bool on) = 0;
    // 21. Whether monitor mode is on.
    virtual bool monitorMode() = 0;
    // 22. Copies voices first..last of a bank (of lib when not null) to the
    //     clipboard; false when nothing was copied.
    virtual bool copyToClipboard(short bank, short first, short last, CLibraryFile *lib) = 0;
    // 23. Pastes the clipboard at the voice; false when nothing was pasted.
    virtual bool pasteFromClipboard(short bank, short voice) = 0;
    // 24. Moves voices first..last of a bank to position to; false when it cannot.
    virtual bool moveVoices(short bank, short first, short last, short to) = 0;
    // 25. Auditions a voice of an import library. Cannot fail.
    virtual void monitorImportVoice(CLibraryFile *lib, short bank, short voice) = 0;
    // 26. Auditions a stored voice. Cannot fail.
    virtual void monitorVoice(short bank, short voice) = 0;
    // 27. Auditions the edit buffer. Cannot fail.
    virtual void monitorEditBuffVoice(short bank, short voice) = 0;
    // 28. The edit buffer's source voice; noSource true when none is recorded.
    virtual void getEditBufferVoice(short &bank, short &voice, bool &noSource) = 0;
    // 29. Sets the drum key channel and announces it. Cannot fail.
    virtual void setCurrDrumKeyChannel(int channel) = 0;
    // 30. The drum key channel.
    virtual int getCurrDrumKeyChannel() = 0;
    // 31. Whether the edit buffer has unsaved changes.
    virtual bool isEditBufferDirty() = 0;
    // 32. Sets the edit buffer's dirty flag (and announces a change).
    virtual void setEditBufferDirty(bool dirty) = 0;
    // 33. Whether the voice library has unsaved changes.
    virtual bool isVoiceLibraryDirty() = 0;
    // 34. Sets the voice library's dirty flag.
    virtual void setVoiceLibraryDirty(bool dirty) = 0;
    // 35. Whether the document has unsaved changes.
    virtual bool isDocDirty() = 0;
    // 36. Sets the document's dirty flag.
    virtual void setDocDirty(bool dirty) = 0;
    // 37. Whether the clipboard can be pasted at the voice.
    virtual bool canPasteFromClipboard(short bank, short voice) = 0;
    // 38. The edit buffer voice's name; null before ObserveEditVoiceName ran.
    virtual QString getEditVoiceName() = 0;
    // 39. Writes the edit buffer voice's name (ten characters of the type's
    //     name parameters); nothing before ObserveEditVoiceName ran.
    virtual void setEditVoiceName(const QString &name, int type) = 0;
    // 40. The edit buffer voice's type (0 normal, 1 drum, 2 plug-in) and its name.
    virtual void getEditVoiceType(int &type, QString &typeName) = 0;
    // 41. Starts watching the edit buffer voice's name (once). Cannot fail.
    virtual void ObserveEditVoiceName() = 0;
    // 42. Sets the document's file name.
    virtual void setCurrentFileName(const QString &name) = 0;
    // 43. The document's file name, null when it has none.
    virtual QString getCurrentFileName() = 0;
    // 44. The clipboard record of voices first..last of a bank into out; false on failure.
    virtual bool getVoiceData(short bank, short first, short last, QByteArray &out) = 0;
    // 45. Writes a clipboard record at the voice; false for a record that does not fit.
    virtual bool setVoiceData(short bank, short voice, const QByteArray &data) = 0;
    // 46. Selects a plug-in board. Cannot fail.
    virtual void selectPluginBoard(int board, bool flag) = 0;
    // 47. Re-initialises the plug-in board data. Cannot fail.
    virtual void initPluginBoardData() = 0;
    // 48. Switches the plug-in board check. Cannot fail.
    virtual void setPluginBoardCheck(bool on) = 0;
    // 49. A board's native-parameter window is closing.
    virtual void NP_editorClosing(const QString &board) = 0;
    // 50. Records the open native-parameter window of a board (not owned).
    virtual void NP_setCurrentNativeParamsEditor(const QString &board, QWidget *editor) = 0;
    // 51. Whether any native-parameter window is open.
    virtual bool NP_anyPluginNativeParamsDialogsOpen() = 0;
    // 52. Closes the native-parameter windows but board's (all of them when all);
    //     the window kept, or null (never owned by the caller).
    virtual QWidget *NP_closeAllButOneNativeParamsDialog(const QString &board, bool all,
                                                         IClientServices *services) = 0;
    // 53. Records the voice being auditioned; false when unchanged (without
    //     force) or when bank is -2.
    virtual bool setMonitorVoice(int bank, int voice, CLibraryFile *lib, bool force) = 0;
    // 54. The voice being auditioned.
    virtual void getMonitorVoice(int &bank, int &voice, CLibraryFile *&lib) = 0;
    // 55. Re-applies the edit buffer's links and refreshes every view.
    virtual void flush(bool full) = 0;
    // 56. Nested suppression of the voice map's MIDI output. Cannot fail.
    virtual void suppressMIDI(bool on) = 0;
    // 57. Stops the running bulk transfer the session object began (a
    //     recall's is left running). Cannot fail.
    virtual void stopBulkRequest() = 0;
    // 58. The name of the voice a program selects (bank select pair and program
    //     number), with its category; null when no display bank has the pair.
    virtual QString voiceNameAndCategory(short msb, short lsb, short voice, QString &category) = 0;
    // 59. Stores the edit buffer as a voice under a name: once the voice has
    //     taken the copy, the edit buffer voice is named as setEditVoiceName
    //     names it (the instrument is told) and the voice takes that name. False
    //     when the copy fails; then nothing is renamed, sent or marked modified.
    virtual bool storeEditBufferAs(short bank, short voice, const QString &name, int type) = 0;

protected:
    ~IZantorVoiceData() = default;
};

// Lets qobject_cast<IZantorVoiceData *> (and a cast by the name "IZantorVoiceData")
// find the interface on a session object that lists it in Q_INTERFACES.
Q_DECLARE_INTERFACE(IZantorVoiceData, "IZantorVoiceData")
