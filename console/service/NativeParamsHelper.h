// The open native-parameter window of each plug-in board kind, so that the
// editor can tell whether any is open and close the others when a new one
// opens. The windows belong to the editor host; closing one goes through the
// host's client services. GUI thread only.
#pragma once

#include "console/console_global.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class IClientServices;

class KELVA_CONSOLE_EXPORT NativeParamsHelper
{
public:
    static constexpr int s_kMaxDialogs = 8;

    NativeParamsHelper() = default;
    // Forgets the windows; closes none.
    ~NativeParamsHelper() = default;
    NativeParamsHelper(const NativeParamsHelper &) = delete;
    NativeParamsHelper &operator=(const NativeParamsHelper &) = delete;

    // The board's index (0 to 6), by its whole name, case-sensitive; -1 for
    // an empty board slot or any other name.
    static int lookupIndex(const QString &board);

    // The board's window becomes dialog (null clears it); an unknown board
    // changes nothing.
    void setCurrentNativeParamsEditor(const QString &board, QWidget *dialog);
    // The window of the board is closing: its entry is cleared.
    void editorClosing(const QString &board);
    // Whether any board has a window open (a window deleted by other means
    // no longer counts).
    bool anyPluginNativeParamsDialogsOpen() const;
    // Closes at most one window: the open one of the lowest board index
    // other than board's (with all, the open one of the lowest index),
    // through cs. Returns board's window when its entry lies before the
    // closed one or nothing was closed, else null. Call again until the
    // result is board's window or none is open.
    QWidget *closeAllButOneNativeParamsDialog(const QString &board, bool all, IClientServices *cs);

private:
    std::array<QPointer<QWidget>, s_kMaxDialogs> m_dialogs;
};
