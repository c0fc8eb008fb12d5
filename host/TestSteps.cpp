#include "host/TestSteps.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVariant>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>

namespace {

const QStringList Known{QStringLiteral("click"), QStringLiteral("slide"), QStringLiteral("wait"),
                        QStringLiteral("waitvalue"), QStringLiteral("shot"), QStringLiteral("quit"),
                        QStringLiteral("list"), QStringLiteral("go"), QStringLiteral("menu"),
                        QStringLiteral("file"), QStringLiteral("answer")};

int argumentsOf(const QString &verb)
{
    if (verb == QLatin1String("quit") || verb == QLatin1String("list") || verb == QLatin1String("go"))
        return 0;
    if (verb == QLatin1String("slide") || verb == QLatin1String("waitvalue"))
        return 2;
    return 1;
}

// A menu's or a button's text as the user reads it.
QString shownText(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// The dialog of a class the user faces: the modal one on top, else any
// visible one; null when none is open.
template <class T>
T *openDialog()
{
    if (auto *modal = qobject_cast<T *>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// The entry that path (menu titles, then the entry) names in a visible menu
// bar, or null.
QAction *menuEntry(const QStringList &path)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
            if (!bar->isVisible())
                continue;
            QList<QAction *> actions = bar->actions();
            QAction *at = nullptr;
            for (const QString &text : path) {
                at = nullptr;
                for (QAction *a : actions)
                    if (a->isVisible() && shownText(a->text()) == text) {
                        at = a;
                        break;
                    }
                if (!at)
                    break;
                actions = at->menu() ? at->menu()->actions() : QList<QAction *>();
            }
            if (at && !at->menu())
                return at;
        }
    }
    return nullptr;
}

// The visible widgets named name under parent (every visible window when
// parent is null), in the order of the widget tree.
QList<QWidget *> named(QWidget *parent, const QString &name)
{
    QList<QWidget *> found;
    QList<QWidget *> roots;
    if (parent)
        roots << parent;
    else
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                roots << w;
    // Controls a page makes without an object name are named by their class.
    const auto matches = [&](QWidget *w) {
        return w->objectName() == name || (w->objectName().isEmpty() && name == QLatin1String(w->metaObject()->className()));
    };
    for (QWidget *root : roots) {
        if (!parent && matches(root))
            found << root;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (w->isVisible() && matches(w))
                found << w;
    }
    return found;
}

bool valueIs(QWidget *w, const QString &wanted)
{
    int value = 0, maximum = 0;
    if (auto *s = qobject_cast<QAbstractSlider *>(w)) {
        value = s->value();
        maximum = s->maximum();
    } else if (auto *p = qobject_cast<QProgressBar *>(w)) {
        value = p->value();
        maximum = p->maximum();
    } else if (auto *b = qobject_cast<QSpinBox *>(w)) {
        value = b->value();
        maximum = b->maximum();
    } else if (w->property("value").isValid()) {
        return wanted != QLatin1String("max") && QString::number(w->property("value").toInt()) == wanted;
    } else {
        return false;
    }
    return wanted == QLatin1String("max") ? value == maximum : QString::number(value) == wanted;
}

} // namespace

QWidget *TestSteps::find(const QString &path)
{
    QWidget *at = nullptr;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        const int hash = part.indexOf(QLatin1Char('#'));
        const QString name = hash < 0 ? part : part.left(hash);
        const int n = hash < 0 ? 1 : part.mid(hash + 1).toInt();
        const QList<QWidget *> found = named(at, name);
        if (n < 1 || n > found.size())
            return nullptr;
        at = found.at(n - 1);
    }
    return at;
}

bool TestSteps::load(const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the test steps %1: %2").arg(file, f.errorString());
        return false;
    }
    m_folder = QFileInfo(file).absolutePath();
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        const QString text = QString::fromUtf8(f.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        QStringList step = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A menu path has spaces of its own: the titles are split at '>'.
        if (step.first() == QLatin1String("menu")) {
            const QStringList path = text.mid(4).split(QLatin1Char('>'));
            step = QStringList{step.first()};
            for (const QString &title : path)
                if (!title.trimmed().isEmpty())
                    step << title.trimmed();
            if (step.size() < 3 || step.size() != path.size() + 1) {
                *error = QStringLiteral("%1:%2: a menu step names a menu and its entry: menu TITLE > ENTRY")
                             .arg(file)
                             .arg(line);
                return false;
            }
            m_steps << step;
            continue;
        }
        if (!Known.contains(step.first()) || step.size() != 1 + argumentsOf(step.first())) {
            *error = QStringLiteral("%1:%2: not a test step: %3").arg(file).arg(line).arg(text);
            return false;
        }
        // Screenshots stay in the steps' folder.
        if (step.first() == QLatin1String("shot") && !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(step.at(1)).hasMatch()) {
            *error = QStringLiteral("%1:%2: a screenshot's name is letters, digits, '-' and '_'").arg(file).arg(line);
            return false;
        }
        // Documents as well: a name, never a path out of the folder.
        if (step.first() == QLatin1String("file")
            && !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+\\.[A-Za-z0-9]+$")).match(step.at(1)).hasMatch()) {
            *error = QStringLiteral("%1:%2: a document's name is letters, digits, '-' and '_' with one extension, "
                                    "in the steps' folder")
                         .arg(file)
                         .arg(line);
            return false;
        }
        m_steps << step;
    }
    return true;
}

void TestSteps::start(int stepTimeoutMs)
{
    m_timeoutMs = stepTimeoutMs;
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    // The pointer where no control is: a value tip of the control under it
    // would cover the screenshots.
    QCursor::setPos(0, 0);
    connect(&m_timer, &QTimer::timeout, this, &TestSteps::tick);
    // The test says "go" on standard input when it has done its part.
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, [this] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input->setEnabled(false);
            return;
        }
        m_goes += int(std::count(buffer, buffer + n, '\n'));
    });
    m_timer.start(50);
}

void TestSteps::tick()
{
    if (m_next >= m_steps.size())
        return;
    const QStringList step = m_steps.at(m_next);
    QString error;
    const int index = m_next;
    const bool done = run(step, &error);
    if (!error.isEmpty()) {
        fail(QStringLiteral("step %1 (%2) failed: %3").arg(index + 1).arg(step.join(QLatin1Char(' ')), error));
        return;
    }
    if (!done && QDateTime::currentMSecsSinceEpoch() - m_stepStarted > m_timeoutMs)
        fail(QStringLiteral("step %1 (%2) timed out").arg(index + 1).arg(step.join(QLatin1Char(' '))));
}

void TestSteps::fail(const QString &why)
{
    m_timer.stop();
    std::fprintf(stderr, "rx12edit: %s\n", qPrintable(why));
    std::fflush(stderr);
    QApplication::exit(3);
}

bool TestSteps::run(const QStringList &step, QString *error)
{
    const QString &verb = step.first();
    auto advance = [&] {
        // With the time the step took, for keeping the run short.
        std::printf("step %d done: %s [%lld ms]\n", m_next + 1, qPrintable(step.join(QLatin1Char(' '))),
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - m_stepStarted));
        std::fflush(stdout);
        ++m_next;
        m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    };
    if (verb == QLatin1String("quit")) {
        // A window that refuses to close (that of a transfer that runs) is
        // waited out: quitting past it would be refused, and the quit lost.
        QApplication::closeAllWindows();
        if (QApplication::activeModalWidget())
            return false;
        advance();
        m_timer.stop();
        QApplication::quit();
        return true;
    }
    if (verb == QLatin1String("go")) {
        if (m_goes == 0)
            return false;
        --m_goes;
        advance();
        return true;
    }
    if (verb == QLatin1String("list")) {
        // The named widgets, for whoever writes steps.
        for (QWidget *w : QApplication::allWidgets())
            if (!w->objectName().isEmpty())
                std::printf("  %s%s %s\n", w->isVisible() ? "" : "(hidden) ", qPrintable(w->objectName()),
                            w->metaObject()->className());
        advance();
        return true;
    }
    if (verb == QLatin1String("shot")) {
        // The windows side by side, as they are painted now.
        QList<QWidget *> windows;
        int width = 0, height = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                windows << w;
                width += w->width();
                height = std::max(height, w->height());
            }
        QPixmap all(std::max(width, 1), std::max(height, 1));
        all.fill(Qt::darkGray);
        QPainter painter(&all);
        int x = 0;
        for (QWidget *w : windows) {
            painter.drawPixmap(x, 0, w->grab());
            x += w->width();
        }
        painter.end();
        const QString file = QDir(m_folder).filePath(step.at(1) + QStringLiteral(".png"));
        if (!all.save(file)) {
            *error = QStringLiteral("cannot write %1").arg(file);
            return false;
        }
        advance();
        return true;
    }
    if (verb == QLatin1String("menu")) {
        QAction *entry = menuEntry(step.mid(1));
        if (!entry || !entry->isEnabled())
            return false;
        advance();
        // From the event loop, as a click in the menu would: what it opens
        // may run a loop of its own.
        QMetaObject::invokeMethod(entry, &QAction::trigger, Qt::QueuedConnection);
        return true;
    }
    if (verb == QLatin1String("file")) {
        QFileDialog *dialog = openDialog<QFileDialog>();
        if (!dialog)
            return false;
        advance();
        // Typed into the name field, as a user would: the dialog does not
        // take a selection into the field while the field has the focus.
        const QString path = QDir(m_folder).filePath(step.at(1));
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        else
            dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        return true;
    }
    if (verb == QLatin1String("answer")) {
        QMessageBox *box = openDialog<QMessageBox>();
        if (!box)
            return false;
        for (QAbstractButton *button : box->buttons())
            if (shownText(button->text()) == step.at(1)) {
                advance();
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
                return true;
            }
        *error = QStringLiteral("the message box has no button '%1'").arg(step.at(1));
        return false;
    }
    QWidget *w = find(step.at(1));
    if (!w)
        return false;
    if (verb == QLatin1String("wait")) {
        advance();
        return true;
    }
    if (verb == QLatin1String("waitvalue")) {
        if (!valueIs(w, step.at(2)))
            return false;
        advance();
        return true;
    }
    if (verb == QLatin1String("click")) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        if (!button) {
            *error = QStringLiteral("%1 is not a button").arg(step.at(1));
            return false;
        }
        if (!button->isEnabled())
            return false;
        advance();
        // Later, from the event loop: a dialog it opens runs a loop of its
        // own, in which this step's timer would not fire again.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }
    // slide: arrow keys, one a tick, as a user at the keyboard, until the
    // control shows the value; the key that takes it further away is not
    // pressed again.
    bool ok = false;
    const int target = step.at(2).toInt(&ok);
    const QVariant current = w->property("value");
    if (!ok || !current.isValid()) {
        *error = QStringLiteral("%1 has no value, or %2 is not a number").arg(step.at(1), step.at(2));
        return false;
    }
    const int value = current.toInt();
    if (value == target) {
        advance();
        m_lastDistance = -1;
        return true;
    }
    const int distance = std::abs(value - target);
    if (m_lastDistance >= 0 && distance >= m_lastDistance)
        m_keyUp = !m_keyUp;
    m_lastDistance = distance;
    w->setFocus(Qt::OtherFocusReason);
    const int key = m_keyUp ? Qt::Key_Up : Qt::Key_Down;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    return false;
}
