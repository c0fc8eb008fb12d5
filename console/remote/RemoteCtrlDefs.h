// The records of the remote control surface: what a remote template (".tpr")
// and the select tables of "parts.ini" are read into, and the run-time record
// of one part. The template reader fills them once; the run time only reads
// them (the saved routes of the forms and the state fields excepted).
//
// Every array the old design kept as a pointer with a length is a container
// here: the records own what they hold, and an address always has the three
// bytes a parameter address has.
#pragma once

#include "model/CStrArray.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RemoteCtrl {

// Key positions, display geometry and sizes the run time relies on.
constexpr int KeyCount = 61;
constexpr int FaderCount = 9;   // eight part faders, then the master fader
constexpr int EncoderCount = 8;
constexpr int LineLength = 55;  // characters of one display line
constexpr int FieldWidth = 7;   // six characters and a separator
constexpr int RouteSize = 16;   // at most 15 levels and the end mark 0xFF
constexpr int SelectTypes = 10; // "ParamSelectType1" .. of parts.ini, by type - 1
constexpr unsigned char RouteEnd = 0xFF;

// Key positions the run time gives a role (the template says which note
// each position is on the panel).
constexpr int MasterSelectKey = 8;  // before it the select keys of the bank's eight parts
constexpr int FirstStatusKey = 9;   // the eight parts' status keys, then the master's
constexpr int MasterStatusKey = 17;
constexpr int FirstKnobKey = 18;    // one press key under each of the eight knobs
constexpr int PageKindKey = 26;
constexpr int DisplayModeKey = 38;
constexpr int EditorModeKey = 41;   // hands the panel to the editor and back
constexpr int ModifierKey = 44;
constexpr int SoloModeKey = 45;
constexpr int BankDownKey = 47;
constexpr int BankUpKey = 48;
constexpr int PageJumpKey = 49;
constexpr int PageLeftKey = 50;
constexpr int PageRightKey = 51;

// A route through the window tree: level bytes, then 0xFF.
typedef std::array<unsigned char, RouteSize> Route;

} // namespace RemoteCtrl

struct KEY_INFO
{
    int index = 0;
    unsigned char keyId = 0;      // the key's note number
    unsigned char pressState = 0; // velocity of the last note-on from the key
    unsigned char ledState = 0;   // velocity last sent to the key's LED
};

struct FADER_INFO
{
    int index = 0;
    unsigned char statusByte = 0;
    int value = 0;
};

struct ENCODER_INFO
{
    int index = 0;
    unsigned char encoderId = 0;
    int steps = 0; // accumulated until the next apply pass
};

// One display field: its address on each line and how many fields a long
// text put into it needs until the page is drawn again.
struct LCD_ADDR_LIST
{
    unsigned char upperAddr = 0;
    unsigned char lowerAddr = 0;
    int upperOver = 0;
    int lowerOver = 0;
};

struct WIND_FORM_INFO
{
    int formType = 0;
    RemoteCtrl::Route savedRoute{}; // the route last used inside this form
};

struct FADER_ADDR_INFO
{
    QByteArray lowAddress;  // part i
    QByteArray highAddress; // part i + 8
};

// A fixed text of the upper line.
struct CONST_STR_INFO
{
    int bank = -1; // -1: shown in every bank
    int field = 0;
    QByteArray text;
};

// A parameter on the lower line of a part-mixer page.
struct VARIA_STR_INFO
{
    int bank = -1;
    int knobRow = 0;
    bool toggle = false;
    int field = 0;
    int width = 1; // in 7-character fields
    short midiFormat = 0;
    QByteArray address;
    int kind = 0;
    int bitMask = -1;
    int dispStyle = -1;
    bool shortForm = false;
    QByteArray fixedText; // empty: none
};

// A parameter of a multi-edit page.
struct PARAM_STR_INFO
{
    int knobRow = 0;
    bool toggle = false;
    int field = 0;
    int width = 1;
    short midiFormat = 0;
    QByteArray address;
    int kind = 0;
    int bitMask = -1;
    int dispStyle = -1;
    bool nameMode = false;
    QByteArray fixedName; // empty: none
};

struct LCD_STR_INFO
{
    std::vector<CONST_STR_INFO> consts; // upper line
    std::vector<VARIA_STR_INFO> varias; // lower line
};

struct FORM_PART_MIXER
{
    short midiFormat = 0;
    CStrArray sendMsg1; // sent when the window becomes current
    CStrArray sendMsg2; // sent when it is left
    LCD_STR_INFO dispModeValue;
    LCD_STR_INFO dispModeName;
};

struct FORM_MULTI_EDIT
{
    short midiFormat = 0;
    CStrArray sendMsg1;
    CStrArray sendMsg2;
    int constField = 0;
    QString constText;
    std::vector<PARAM_STR_INFO> params;
};

struct WINDOW_INFO
{
    QString name;
    int formType = -1; // 0 part mixer, 1 multi edit, others no form
    std::unique_ptr<FORM_PART_MIXER> partMixer;
    std::unique_ptr<FORM_MULTI_EDIT> multiEdit;
};

struct windowTreeStruct
{
    std::unique_ptr<std::vector<windowTreeStruct>> child; // null for a window
    int windowNumber = -1;
    int dispShift = -1;
};

struct TOP_WINDOW_TREE
{
    std::unique_ptr<std::vector<windowTreeStruct>> subTree; // null: the top is a window
    int formIndex = 0;
    int mode = 0;  // which state of the page-kind key's LED it belongs to
    int part = -1; // bank position, -1 any, 8 the master
    int bank = -1;
    int windowNumber = -1;
    QString name;
    signed char guiWindow = 0; // the editor window it stands for
};

struct KEY_ON_JUMP_INFO
{
    int mode = -1;
    int key = 0;
    int holdKey = -1;
    RemoteCtrl::Route route{};
};

struct KNOB_COMB_INFO
{
    int knobKey = 0;
    int encoderId = 0;
};

struct DISP_STYLE
{
    QByteArray number;
    QByteArray label;
};

struct DISP_STYLE_INFO
{
    QString name;
    int paramCount = 0;
    std::vector<DISP_STYLE> items;
};

struct BIT_MASK
{
    QByteArray bytes;
    int byteCount = 0;
    int mask = 0;
};

struct PARAM_SELECT_CATEGORY_DATA
{
    QByteArray name;      // at most 49 characters
    QByteArray shortName; // at most 29
    int min = 0;
    int max = 0;
    int strTable = 0;
};

// The run-time state of one part.
struct PART_INFO
{
    unsigned char solo = 0;   // 127 solo on, 0 off
    unsigned char mute = 127; // 127 playing (LED lit), 0 muted
    int fader = 400;          // 0..1023
    bool changed = false;     // moved on the panel, not yet applied
};
