#include "features/member/screens/member_right_panel.h"

#include "features/member/controllers/member_controller.h"
#include "features/member/screens/member_detail_form.h"
#include "features/product/screens/product_ui.h"
#include "platform/registry.h"

#include <QStackedLayout>

MemberRightPanel::MemberRightPanel(QWidget *parent)
    : QWidget(parent),
      // The customers list registers it; find-or-register keeps the panel whole whatever the
      // order in which the layout builds them.
      m_controller(Registry::put<MemberController>())
{
    setObjectName(QStringLiteral("MemberRightPanel"));
    m_stack = new QStackedLayout(this);
    m_placeholder = ProductUi::emptyState(
        QStringLiteral("swipe"), QStringLiteral("Pilih Member"),
        QStringLiteral(
            "Klik salah satu pelanggan di tabel sebelah kiri untuk melihat performa transaksi dan profilnya."),
        12, this);
    m_placeholder->setObjectName(QStringLiteral("panelPlaceholder"));
    m_stack->addWidget(m_placeholder);
    connect(&m_controller->selectedMember, &RxSignal::changed, this, &MemberRightPanel::onSelection);
    onSelection();
}

void MemberRightPanel::dropForm()
{
    if (!m_form)
        return;
    m_stack->removeWidget(m_form);
    m_form->hide();
    m_form->setParent(nullptr);
    m_form->deleteLater();
    m_form = nullptr;
}

void MemberRightPanel::onSelection()
{
    const std::optional<QVariantMap> selected = m_controller->selectedMember.get();
    if (!selected) {
        dropForm();
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const QString id = selected->value(QStringLiteral("id")).toString();
    if (m_form && m_form->memberId() == id) {
        // The same customer keeps its form (and whether it is being edited); only its row
        // is the newer one.
        m_form->setMember(*selected);
        return;
    }
    dropForm();
    m_form = new MemberDetailForm(m_controller, *selected, this);
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
}
