// The remote control surface: the instrument's panel in remote mode as a
// control surface for the editor. The panel sends note-ons for its keys,
// pitch bends for its nine faders and control changes for its eight encoders
// on the remote port (port 1); the surface turns them into parameter edits of
// the multi map and into editor-window requests, and keeps the panel's LEDs,
// motor faders and two-line display in step with the multi.
//
// Everything panel-specific comes from the remote template (".tpr") of the
// data folder and the select tables of "parts.ini"; the code only knows the
// roles of key positions and the message formats.
//
// The parameter memory service gives the multi map one, which the map owns,
// sets up (InitSet) and tells of changes. A surface that was never set up, or whose template
// failed to load, stays inactive and silent.
//
// Threads: panel input arrives on the thread that delivers incoming MIDI,
// editor echoes on the writer's thread, refreshes on the GUI thread or a
// loader's; the object has no lock of its own. Every entry point takes the
// parameter memory's (recursive) lock through the map's service, so that
// panel input and the GUI side never interleave; callers that already hold
// it lose nothing. The object lives on the GUI thread; its 100 ms timer is a
// helper object there that may outlive it by a deferred delete. The warning
// boxes of a template that cannot be read wait for the GUI thread and go
// through NS_Utilities::showMessageBox.
#pragma once

#include "console/console_global.h"
#include "model/IRemoteSurface.h"
#include "remote/RemoteCtrlDefs.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CPrmCtrl;
class IRemoteVoiceBanks;
class QTimer;
struct PRMINFO;

class KELVA_CONSOLE_EXPORT CRemoteCtrlMng : public QObject, public IRemoteSurface
{
    Q_OBJECT

public:
    // Milliseconds between two ticks of the refresh timer of surfaces set up
    // from now on (100); 0 starts no timer, so that tests drive TimerTick()
    // themselves. Any thread. Answers the interval it replaces.
    static int setTimerInterval(int ms);

    // The names of the remote types a template may support.
    static const char *const REMOTE_TYPE_NAME[2];

    CRemoteCtrlMng();
    ~CRemoteCtrlMng() override;

    CRemoteCtrlMng(const CRemoteCtrlMng &) = delete;
    CRemoteCtrlMng &operator=(const CRemoteCtrlMng &) = delete;

    // Gives map a surface of this kind, which the map owns from then on (one
    // it had goes), and answers it. Before the map is built: the build sets
    // the surface up.
    static CRemoteCtrlMng *attach(CPrmCtrl &map);
    // The surface of this kind map holds; null for none (or a null map).
    static CRemoteCtrlMng *of(CPrmCtrl *map);

    // ---- Entry points of the memory map and the memory service ---------------

    // Once per build of the multi map (again after a reset). Reads the
    // template of remoteType from dataFolder, starts the surface and its
    // timer; a template that cannot be read is reported in warning boxes and
    // leaves the surface inactive. The map is not owned.
    void InitSet(CPrmCtrl *map, unsigned long remoteType, QString dataFolder) override;

    // The bank table of the voice specials (not owned; null: none).
    void SetVoiceBanks(const IRemoteVoiceBanks *banks);

    // MIDI delivery thread. One panel message; *changed (when changed is not
    // null) becomes the 3-byte address of the parameter it changed, held
    // until the next call, or null.
    void SetReceiveMsg(unsigned char status, unsigned char data1, unsigned char data2, bool full,
                       unsigned char **changed);

    // Writer's thread. Echoes an editor change on the panel; always 1.
    int ChangeParam(RCPARAM_INFO *changed) override;

    // Re-sends state to the panel: 15 everything, other values bit by bit.
    void Refresh(unsigned long flags) override;

    // Mirror the map's mute and solo state of a part.
    void SetMuteStatus(int part, bool mute) override;
    void SetSoloStatus(int part, bool solo) override;

    // ---- State other parts may look at ---------------------------------------

    // Remote mode on: input is taken and the display maintained.
    bool isActive() const override { return m_active == 1; }
    // A port to the panel is set (output would reach someone).
    bool hasPanel() const;
    // The template that was read (empty when none).
    QString templatePath() const { return m_templatePath; }

    // One tick of the refresh timer: runs the pending refresh when its
    // countdown ends. The timer calls it on the GUI thread; tests call it.
    void TimerTick();

public slots:
    // Runs the pending refresh at once.
    void OnTimer();

signals:
    // Asks for the editor window of a page: the window the panel now shows
    // (1..16 a part, 17 the common page, other values the mixer), the page's
    // index and the window shown before (-1 when unchanged); (-1, -1, -1)
    // after every edit made on the panel. Emitted on the thread of the input.
    void openGuiWindow(int guiWindow, int subIndex, int previousGuiWindow);

private:
    class Life;

    // ---- Template (reader) ----------------------------------------------------
    int MakeList(QString folder);
    bool CheckTempFileSupport(QString path, QString typeName);
    bool ReadInitMsg(QString path);
    bool ReadKeyID(QString path);
    bool ReadFaderID(QString path);
    bool ReadEncoderID(QString path);
    bool ReadBankGroupList(QString path);
    bool ReadLcdAddrList(QString path);
    bool ReadWindowFormatList(QString path);
    bool ReadFaderMasterAddr(QString path);
    bool ReadWindowList(QString path);
    bool ReadWindowTreeList(QString path);
    int ReadNextTree(QString path, QString section, std::vector<windowTreeStruct> *out, int &windowIndex,
                     int depth);
    bool ReadFormSection(QString path);
    bool ReadPartMixerForm(QString path, WINDOW_INFO *window);
    bool ReadMultiEditForm(QString path, WINDOW_INFO *window);
    bool ReadConstLine(const QByteArray &line, CONST_STR_INFO *info);
    bool ReadVariaLine(const QByteArray &line, VARIA_STR_INFO *info);
    bool ReadParamLine(const QByteArray &line, PARAM_STR_INFO *info);
    bool ReadFaderAddrList(QString path);
    bool ReadDisplayTime(QString path);
    bool ReadKeyOnJumpList(QString path);
    bool ReadKnobCombList(QString path);
    bool ReadInvalidChar(QString path);
    bool ReadInitDispWindowTree(QString path);
    bool ReadDispStyleList(QString path);
    bool ReadDispStyleSubList(QString path, DISP_STYLE_INFO *style);
    bool ReadBitMaskPatternList(QString path);
    void ReadParamSelectInfo(QString path);
    void DeleteTables();

    // ---- Object and refresh cycle ---------------------------------------------
    void ResetRunState();
    void StartRefreshTimer(unsigned long flags, int ms);
    void ClearDispFaderFlg() { m_faderDisplay = false; }
    void TreeRouteRestore();
    int GetCurrentTreeSize() const { return RouteDepth(m_route); }
    void DispModeKeyOnCtrl() { m_displayMode = m_displayMode ? 0 : 1; }
    CPrmCtrl *GetPrmCtrl() const { return m_map; }
    void GMEModeManagement(unsigned char status, unsigned char data1, unsigned char data2);
    void ResetAllStatus();
    void StartTicker();
    void StopTicker();
    void Teardown();
    static int GetCnvData(int n, const unsigned char *bytes);
    static void ConvDwordToData(int n, unsigned long value, unsigned char *bytes);

    // ---- Input ------------------------------------------------------------------
    void KeyCmdCtrl(unsigned char note, unsigned char velocity);
    int SetKeyStatus(unsigned char note, unsigned char velocity);
    void KeyOnCtrl(int position);
    void StatusKeyOnCtrl(int position);
    void StatusMasterKeyOnCtrl();
    void SoloKeyOnCtrl();
    void BankKeyOnCtrl(int direction);
    void FaderCmdCtrl(unsigned char channel, unsigned char data1, unsigned char data2);
    void EncoderCmdCtrl(unsigned char controller, unsigned char value);
    void AddEncValue(int encoderId, bool up, int steps);
    void ClearEncValue();
    void UpdateRemoteParam();
    void EncoderKnobCtrl(int encoderId, bool up, int steps);
    void KnobKeyOnCtrl(int position);
    void RenewalSelLed();
    void RenewalStatusLed();
    void ResetPartLedStatus();
    bool ModifierHeld() const;     // the modifier key's press is 127
    bool ModifierPressed() const;  // the modifier key's press is not 0

    // ---- Parameter edits ----------------------------------------------------------
    bool GetParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned long mode);
    bool GetParamRange(RCPARAM_INFO *info, long &min, long &max);
    bool GetParamName(RCPARAM_INFO *info, QString &name, unsigned long);
    bool ChangeDocumentParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned long mode);
    void ChangeValueAndSendMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask);
    void SendValueMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask);
    void ReverseValueAndSendMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask);
    void GetInitValueAndSendMsg(RCPARAM_INFO *info, int field, int width, int dispStyle, int bitMask);
    void ShowFieldValue(RCPARAM_INFO *info, QString text, int field, int width, int dispStyle, int bitMask);
    QString StyledText(const RCPARAM_INFO &info, const QString &text, int dispStyle, int bitMask) const;
    const BIT_MASK *BitMask(int index) const;
    bool DispEncoderValue(ENCODER_INFO *encoder, FORM_MULTI_EDIT *form);
    bool DispEncoderValue(ENCODER_INFO *encoder, FORM_PART_MIXER *form);
    bool DispEncoderInitValue(int row, FORM_MULTI_EDIT *form);
    bool DispEncoderInitValue(int row, FORM_PART_MIXER *form);
    bool ToggleCtrl(int row, FORM_MULTI_EDIT *form);
    bool ToggleCtrl(int row, FORM_PART_MIXER *form);
    const PARAM_STR_INFO *FindParamField(FORM_MULTI_EDIT *form, int row, bool toggleOnly) const;
    const VARIA_STR_INFO *FindVariaField(FORM_PART_MIXER *form, int row, bool toggleOnly) const;
    int SearchKnobCombNumber(int value, bool byKnobKey) const;
    void ChangeFaderParam(unsigned char part, unsigned int position);
    bool FaderRecord(int part, RCPARAM_INFO &info);
    void ResetFaderValue();
    bool FaderRemoteCtrl(RCPARAM_INFO *changed);
    bool EncoderRemoteCtrl(RCPARAM_INFO *changed);
    void SetLastChanged(const unsigned char *address);

    // ---- Special parameter kinds ------------------------------------------------
    bool CheckChangeParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                          PRMINFO *prm, unsigned long mode);
    bool CheckGetParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                       PRMINFO *prm);
    bool CheckSelectParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                          PRMINFO *prm, unsigned long mode);
    bool GetSelectParam(RCPARAM_INFO *info, QString &text, unsigned long longText, unsigned char *data,
                        PRMINFO *prm);
    bool CheckZantorBoxInsertion(RCPARAM_INFO *info, QString &text, unsigned long mode);
    bool GetZantorBoxInsertion(RCPARAM_INFO *info, QString &text, unsigned char *data, PRMINFO *prm);
    bool CheckZantorQlInsertion(RCPARAM_INFO *info, QString &text, unsigned long mode);
    bool GetZantorQlInsertion(RCPARAM_INFO *info, QString &text);
    bool CheckZantorBoxVoiceNum(RCPARAM_INFO *info, QString &text, unsigned long mode);
    bool GetZantorBoxVoiceNum(RCPARAM_INFO *info, QString &text);
    bool CheckZantorBoxBank(RCPARAM_INFO *info, QString &text, unsigned long mode);
    bool GetZantorBoxBank(RCPARAM_INFO *info, QString &text);
    bool CheckZantorBoxSustain(RCPARAM_INFO *info);
    bool ReadVoiceTriple(RCPARAM_INFO *info, int values[3]);
    void WriteVoiceTriple(RCPARAM_INFO *info, const int values[3]);
    void SetParamData(RCPARAM_INFO *info, int offset, unsigned char *data, unsigned char *size, bool trigger);
    bool SetMultiParamData(CPrmCtrl *map, RCPARAM_INFO *info, unsigned char *data, PRMINFO *prm);
    void InsertionResult(RCPARAM_INFO *info, QString &text, int part);

    // ---- Output -------------------------------------------------------------------
    void SendChMessage(unsigned char status, unsigned char data1, unsigned char data2);
    void SendLongMessage(const char *data, int length);
    void SendMsg(QString line);
    void SendInitMsg();
    void SendMsgBeforeChange(int window);
    void SendMsgAfterChange(int window);
    void SendMsgList(int window, bool before);
    void SendLedMsg(int position, unsigned char velocity);
    int SetLedStatus(unsigned char note, unsigned char velocity);
    void AllLedRestore();
    void AllLedOff();
    void SelLedOff();
    bool SelectedChKeyOnCtrl() const;
    void RenewalFader(int part);
    void RenewalAllFader();
    QByteArray MakeLcdMsg(int field, bool upper, const QByteArray &text);
    QByteArray MakeLcdMsg(int field, bool upper, bool clear, const QByteArray &text);
    QByteArray MakeLcdMsg(int field, bool upper, const QString &text, int width);
    int GetLcdAddrOffset(int field, bool upper, int length) const;
    void SetLcdOverField(int field, bool upper, int fields);
    int GetLcdOverField(int field, bool upper) const;
    void ClearLcdOverField();
    bool MakeLcdString(int window);
    bool MakeParamNameLcdString(QByteArray &line, const PARAM_STR_INFO &info);
    bool MakeParamValueLcdString(QByteArray &line, const PARAM_STR_INFO &info);
    bool MakeVariaLowerLcdString(QByteArray &line, const VARIA_STR_INFO &info);
    bool MakeConstUpperLcdString(QByteArray &line, const CONST_STR_INFO &info);
    bool MakeParamConstLcdString(QByteArray &line, const FORM_MULTI_EDIT &form);
    QByteArray InvalidFill(int length) const;
    void PutArea(QByteArray &line, int offset, const QByteArray &text, int area) const;
    void RedrawLcdPage();
    void RefreshLcdValue();
    void DisplayFaderValue();
    void DisplayFaderValue(int part);

    // ---- Window navigation --------------------------------------------------------
    static int RouteDepth(const RemoteCtrl::Route &route);
    int GetWindowNumber(const RemoteCtrl::Route &route) const;
    int GetCategorySize(const RemoteCtrl::Route &route) const;
    int GetDispShiftNumber(const RemoteCtrl::Route &route) const;
    bool SearchWindowNumber(const std::vector<windowTreeStruct> *list, const unsigned char *route, int &out) const;
    bool SearchCategorySize(const std::vector<windowTreeStruct> *list, const unsigned char *route, int &out) const;
    bool SearchDispShiftNumber(const std::vector<windowTreeStruct> *list, const unsigned char *route,
                               int &out) const;
    const TOP_WINDOW_TREE *TopWindow(const RemoteCtrl::Route &route) const;
    int CurrentWindow() const { return GetWindowNumber(m_route); }
    bool WindowIndex(int window) const { return window >= 0 && window < int(m_windows.size()); }
    void ChangeLcdPage();
    void ChangeLcdPage(int direction);
    void KeyOnAndDisplay(int position);
    void AnnouncePage(int guiWindow, int previous);
    // Leaving the current page: its form keeps the route, its leave messages go out.
    void LeavePage(const TOP_WINDOW_TREE *top);
    // Names the page the route stands on; left is the GUI window the move
    // left (-1: none).
    void AnnounceMove(int left);
    // Enters the page the route stands on: its messages, its text, its window.
    void ShowCurrentPage(int left);

    // ---- Fields (names as the run time uses them) -------------------------------
    CPrmCtrl *m_map = nullptr;
    unsigned long m_remoteType = 0;
    QString m_dataFolder;
    bool m_sendEnabled = false;
    bool m_hostShared = false;
    int m_active = 0;
    bool m_loaded = false; // a template was read completely
    QString m_templatePath;
    // Why the last template read failed: the file (or the folder searched)
    // and each fault the readers found; empty after a good read.
    QString m_templateFault;
    CStrArray m_initMessages;
    std::vector<KEY_INFO> m_keys;
    std::vector<FADER_INFO> m_faders;
    std::vector<ENCODER_INFO> m_encoders;
    std::vector<WINDOW_INFO> m_windows;
    std::vector<WIND_FORM_INFO> m_windForms;
    std::vector<LCD_ADDR_LIST> m_lcdAddrs;
    std::vector<FADER_ADDR_INFO> m_faderAddrs;
    QByteArray m_masterAddress;
    short m_faderMidiFormat = 0;
    short m_masterMidiFormat = 0;
    std::vector<TOP_WINDOW_TREE> m_topWindows;
    int m_bankCount = 1;
    int m_shownBank = 0;
    int m_renewedBank = 0;
    int m_selectedPart = 0;
    bool m_soloMode = false;
    std::vector<PART_INFO> m_parts;
    unsigned char m_masterSoloLed = 127;
    unsigned char m_masterMuteLed = 127;
    int m_masterFader = 508;
    bool m_masterChanged = false;
    QByteArray m_upperLine;
    QByteArray m_lowerLine;
    int m_displayTime = 0;
    RemoteCtrl::Route m_initialRoute{};
    RemoteCtrl::Route m_route{};
    int m_displayMode = 0;
    std::vector<KEY_ON_JUMP_INFO> m_keyOnJumps;
    std::vector<KNOB_COMB_INFO> m_knobCombs;
    bool m_faderDisplay = false;
    bool m_invalidUsesText = false;
    char m_invalidChar = ' ';
    QByteArray m_invalidText;
    std::vector<std::unique_ptr<DISP_STYLE_INFO>> m_dispStyles;
    std::vector<BIT_MASK> m_bitMasks;
    unsigned char *m_lastChanged = nullptr;
    unsigned char m_lastChangedBytes[3] = {0, 0, 0};
    bool m_modifierArmed = false;
    bool m_faderRenewal = false;
    unsigned char m_knobPresses[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<PARAM_SELECT_CATEGORY_DATA> m_selectTables[RemoteCtrl::SelectTypes];
    unsigned long m_pendingFlags = 0;
    const IRemoteVoiceBanks *m_voiceBanks = nullptr;
    int m_countdown = -1;

    // The record through which the ticks of the timer find the object (or
    // find it gone); the timer itself belongs to the GUI thread.
    std::shared_ptr<Life> m_life;
};
