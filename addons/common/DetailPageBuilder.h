// The table-driven builder of the detail pages: each tab page of the common
// and part detail windows is a fixed grid of cells, one control group per
// cell, described by a static table row. The two pages number their cell
// kinds differently; each hands the builder a style that maps its kinds to
// what is created, and hooks that wire the created controls to the page.
#pragma once

#include <QPoint>

#include <cstdint>

class CDial_KELVA;
class CHotspotLabel_KELVA;
class COnOffButton_KELVA;
class CPopup_KELVA;
class CTextSlider_KELVA;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QWidget;

// One cell of a page table.
struct DetailPageCell
{
    uint32_t kind;            // what the cell holds, in the numbering of its page
    const char *label;        // caption under the cell, or null for none
    const char *namedAddress; // the cell's parameter, or null
    // Common detail: 1 names the caption after the address (it later shows
    // the parameter's own name). Part detail: the display table id of the
    // cell's knob pair.
    uint32_t option;
};

class DetailPageBuilder
{
public:
    // What a cell kind creates.
    enum class Control {
        Nothing,      // caption only
        End,          // the row ends before this cell
        ArpDisplay,   // arpeggio type hot-spot label
        BankDisplay,  // bank name hot-spot label
        VoiceDisplay, // voice name hot-spot label
        Selector,
        KnobPair,     // text slider over a knob
        OnOff,
        NameEditor,
        HiddenButton
    };

    // How a page reads its table.
    struct Style
    {
        Control (*control)(uint32_t kind);
        int cellLimit;          // cells read at most per row
        bool namedCaptions;     // option 1 names a caption after its address
        bool tableIdFromOption; // the knob pair's table id is the cell's option (else 0)
    };

    // What the page does with what was created; every call comes right after
    // the control is made, before its caption.
    class Hooks
    {
    public:
        virtual void hotspotCreated(Control, CHotspotLabel_KELVA *) {}
        virtual void selectorCreated(const DetailPageCell &, CPopup_KELVA *) {}
        virtual void knobPairCreated(const DetailPageCell &, CTextSlider_KELVA *, CDial_KELVA *) {}
        virtual void onOffCreated(const DetailPageCell &, COnOffButton_KELVA *) {}
        virtual void nameEditorCreated(QLineEdit *) {}

    protected:
        ~Hooks() = default;
    };

    static const int Columns = 8;
    static const int CellWidth = 76;
    static const int CellHeight = 68;

    // The top left corner of cell j in its tab page's frame.
    static QPoint cellOrigin(int j) { return QPoint(CellWidth * (j % Columns), CellHeight * (j / Columns)); }

    // Builds one row of cells into frame; returns the number of cells read
    // before the row's end or the style's cell limit.
    static int buildRow(QFrame *frame, const DetailPageCell *row, const Style &style, Hooks &hooks);

    // Builds pages 0 .. rowCount - 1 of the stack from consecutive table rows
    // of rowStride cells. Page i's frame is the first child of the stack's
    // widget i; building stops at the first page without one, leaving it and
    // the pages after it empty. Returns the number of pages built.
    static int buildPages(QStackedWidget *stack, const DetailPageCell *table, int rowStride, int rowCount,
                          const Style &style, Hooks &hooks);

    // The caption of a cell with a label, under the cell at origin.
    static QLabel *createCaption(QFrame *frame, QPoint origin, const DetailPageCell &cell, const Style &style);
};
