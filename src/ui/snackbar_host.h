#pragma once
// Draws snack bars at the top of the window the user is looking at — the main window, a modal
// dialog, the success popup — one at a time, queued in the order raised. A showing snack bar
// follows the active window and is closed first by the back step (Esc, "Batal", "Tutup", a back
// arrow), so a dialog never closes under a message the user has not seen go.
#include "platform/snackbar.h"

#include <QFrame>
#include <QPointer>
#include <QQueue>

class QAbstractButton;
class QLabel;
class QTimer;

class SnackbarHost : public QObject {
    Q_OBJECT
public:
    explicit SnackbarHost(QWidget *window);
    ~SnackbarHost() override;

    void enqueue(const SnackMessage &msg);
    void closeAll();
    bool isShowing() const { return m_current != nullptr; }
    // The one on screen (title + message), for tests.
    QString currentText() const;
    int pending() const { return int(m_queue.size()); }
    // The frame on screen, for tests; null when none shows.
    QFrame *currentFrame() const { return m_current; }

    static QColor background(Tone tone);
    // A button that steps back: "Batal", "Tutup", "Kembali" or one marked with the
    // "backStep" property (the icon-only back arrows).
    static bool isBackStep(const QAbstractButton *button);

private:
    void showNext();
    void dismissCurrent();
    bool eventFilter(QObject *obj, QEvent *ev) override;
    QWidget *target(const QWidget *leaving = nullptr) const;
    void follow(const QWidget *leaving = nullptr);
    void place();

    QPointer<QWidget> m_window;
    QQueue<SnackMessage> m_queue;
    QPointer<QFrame> m_current;
    QString m_currentText;
    QTimer *m_timer;
};
