/*
 * Declares the member picker; it reads and writes its search state through the PosController it is
 * given, and field() and highlight() expose the input and the highlighted row.
 */
#pragma once
// "Cari Member": chooses the customer of the sale in progress from the keyboard.
#include <QColor>
#include <QDialog>

class PosController;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

class PosMemberDialog : public QDialog {
    Q_OBJECT
public:
    PosMemberDialog(PosController *controller, const QColor &primary, QWidget *parent = nullptr);
    ~PosMemberDialog() override;

    QLineEdit *field() const { return m_field; }
    int highlight() const { return m_highlight; }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void showEvent(QShowEvent *ev) override;

private:
    void rebuild();
    void choose(int index);

    PosController *m_c;
    QColor m_primary;
    // Index of the highlighted card, reset to 0 by each edit of the field.
    int m_highlight = 0;
    QLineEdit *m_field = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_list = nullptr;
};
