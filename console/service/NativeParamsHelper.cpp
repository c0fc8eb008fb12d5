/*
 * Keeps one guarded window pointer per known board kind, indexed by lookupIndex, and lets the
 * editor record, clear, test and close these windows. The QPointer entries become null on their
 * own when a window is deleted elsewhere.
 */
#include "service/NativeParamsHelper.h"

#include "interfaces/IClientServices.h"

int NativeParamsHelper::lookupIndex(const QString &board)
{
    static const char *const kBoards[] = {"BX7-QA", "BX7-QB", "BX7-QC", "BX7-QD", "BX7-QE", "BX7-QF", "BX7-QG"};
    for (int i = 0; i < int(sizeof kBoards / sizeof kBoards[0]); ++i)
        if (board == QLatin1String(kBoards[i]))
            return i;
    // "----------" names an empty board slot: no window of its own.
    return -1;
}

void NativeParamsHelper::setCurrentNativeParamsEditor(const QString &board, QWidget *dialog)
{
    const int index = lookupIndex(board);
    // The unsigned compare rejects -1 as well as any index at or above s_kMaxDialogs.
    if (unsigned(index) < unsigned(s_kMaxDialogs))
        m_dialogs[size_t(index)] = dialog;
}

void NativeParamsHelper::editorClosing(const QString &board)
{
    setCurrentNativeParamsEditor(board, nullptr);
}

bool NativeParamsHelper::anyPluginNativeParamsDialogsOpen() const
{
    for (const QPointer<QWidget> &d : m_dialogs)
        if (d)
            return true;
    return false;
}

QWidget *NativeParamsHelper::closeAllButOneNativeParamsDialog(const QString &board, bool all, IClientServices *cs)
{
    const int keep = lookupIndex(board);
    QWidget *result = nullptr;
    // Scans from index 0 upwards. For example, keeping board index 2 with windows open at 0 and 2,
    // the first call closes 0 and returns null, and the second returns the window at 2.
    for (int i = 0; i < s_kMaxDialogs; ++i) {
        QWidget *d = m_dialogs[size_t(i)];
        if (!d)
            continue;
        if (i == keep && !all) {
            result = d;
            continue;
        }
        // The entry goes whether or not the host could close the window.
        m_dialogs[size_t(i)] = nullptr;
        if (cs)
            cs->CS_closeEditor(d);
        return result;
    }
    return result;
}
