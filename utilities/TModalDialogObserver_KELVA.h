// Lets a component that is being torn down find out whether a modal dialog
// still runs (its own event loop would return into freed code) and close it
// first. GUI thread only.
#pragma once

#include "utilities/utilities_global.h"

#include <QObject>

class KELVA_UTILITIES_EXPORT TModalDialogObserver_KELVA : public QObject
{
    Q_OBJECT
public:
    explicit TModalDialogObserver_KELVA(QObject *parent);

    // True while an application runs a modal widget.
    bool moreProcessingNeeded() const;

public slots:
    // On the GUI thread (elsewhere it does nothing): the active modal widget
    // is rejected (a dialog) or closed (anything else) from the event loop,
    // after the caller has returned; a widget with a slot abortForTeardown()
    // is asked through it instead, as it may refuse both while busy. One
    // widget per call.
    void cancelAllDialogs();
};
