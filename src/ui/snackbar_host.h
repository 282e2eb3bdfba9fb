#pragma once
// Draws snack bars at the top of the main window, one at a time, queued in the order raised. A
// snack bar is its own small window above every other, as wide as its text needs, so a dialog
// neither covers nor squeezes it; while a dialog is up it keeps clear of the dialog's title,
// text, fields and buttons. On a screen the back step (Esc, "Batal", "Tutup", a back arrow)
// closes the message first; a dialog's own Esc and "Batal" keep working while one shows, and so
// do the till's and the success popup's keys (the key router asks them before the message).
#include "platform/snackbar.h"
#include "ui/key_router.h"

#include <QFrame>
#include <QPointer>
#include <QQueue>
#include <functional>

class QAbstractButton;
class QKeyEvent;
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

    // The narrowest a message is drawn, when the main window is wide enough.
    static constexpr int kMinWidth = 340;

    static QColor background(Tone tone);
    // A button that steps back: "Batal", "Tutup", "Kembali" or one marked with the
    // "backStep" property (the icon-only back arrows).
    static bool isBackStep(const QAbstractButton *button);

private:
    void showNext();
    void dismissCurrent();
    bool eventFilter(QObject *obj, QEvent *ev) override;
    bool takeKey(QWidget *target, QKeyEvent *key);
    // The dialog the user looks at, or null when it is the main window itself.
    QWidget *activeDialog(const QWidget *leaving = nullptr) const;
    void placeLater();
    void place(const QWidget *leaving = nullptr);
    QRect clearOfDialog(const QWidget *dialog, const QRect &top, const QRect &main,
                        const std::function<QRect(int)> &sized) const;
    bool onScreen(const QObject *obj) const;

    QPointer<QWidget> m_window;
    QQueue<SnackMessage> m_queue;
    QPointer<QFrame> m_current;
    QString m_currentText;
    QTimer *m_timer;
    bool m_placePending = false;
    KeyRouter::Route m_keys{KeyRouter::Party::Message,
                            [this](QWidget *target, QKeyEvent *key) { return takeKey(target, key); }};
};
