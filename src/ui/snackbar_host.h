#pragma once
// Draws snack bars at the top of a window: one at a time, queued in the order raised.
#include "platform/snackbar.h"

#include <QFrame>
#include <QPointer>
#include <QQueue>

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

    static QColor background(Tone tone);

private:
    void showNext();
    void dismissCurrent();
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void place();

    QPointer<QWidget> m_window;
    QQueue<SnackMessage> m_queue;
    QPointer<QFrame> m_current;
    QString m_currentText;
    QTimer *m_timer;
};
