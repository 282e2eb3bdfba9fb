#pragma once
// The customers tab's right-hand panel: a placeholder until a customer is chosen in the
// list, then that customer's detail form (one form per customer id).
#include "features/member/screens/member_detail_form.h"

#include <QPointer>
#include <QWidget>

class MemberController;
class QStackedLayout;

class MemberRightPanel : public QWidget {
    Q_OBJECT
public:
    explicit MemberRightPanel(QWidget *parent = nullptr);

    MemberDetailForm *form() const { return m_form; }

private:
    void onSelection();
    void dropForm();

    MemberController *m_controller;
    QStackedLayout *m_stack;
    QWidget *m_placeholder;
    QPointer<MemberDetailForm> m_form;
};
