#pragma once
// The credit-limit entry: every user edit passes through LimitFormatter; text the program
// sets (a loaded limit such as "500000") is shown as given until the user types.
#include <QLineEdit>

class LimitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LimitLineEdit(QWidget *parent = nullptr);

private:
    void onEdited(const QString &text);

    QString m_previous;
};
