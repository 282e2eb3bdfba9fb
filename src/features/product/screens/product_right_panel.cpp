#include "features/product/screens/product_right_panel.h"

#include "features/product/controllers/product_controller.h"
#include "features/product/screens/product_detail_form.h"
#include "features/product/screens/product_ui.h"
#include "platform/registry.h"

#include <QStackedLayout>

ProductRightPanel::ProductRightPanel(QWidget *parent)
    : QWidget(parent),
      // The product list registers it; find-or-register keeps the panel whole whatever the
      // order in which the layout builds them.
      m_controller(Registry::put<ProductController>())
{
    setObjectName(QStringLiteral("ProductRightPanel"));
    m_stack = new QStackedLayout(this);
    m_placeholder = ProductUi::emptyState(
        QStringLiteral("swipe_left"), QStringLiteral("Pilih Barang"),
        QStringLiteral("Klik salah satu barang di tabel sebelah kiri untuk melihat dan mengedit detailnya di sini."), 12,
        this);
    m_placeholder->setObjectName(QStringLiteral("panelPlaceholder"));
    m_stack->addWidget(m_placeholder);
    connect(&m_controller->selectedProduct, &RxSignal::changed, this, &ProductRightPanel::onSelection);
    // A price rule changed elsewhere shows in the form (and is kept unless edited here too).
    connect(m_controller, &ProductController::aturanBerubah, this, [this] {
        if (m_form && m_controller->hasSelection() && m_form->idBarang() == m_controller->selectedId())
            m_form->muatUlang(m_controller->selectedProduct.get(), true);
    });
    onSelection();
}

void ProductRightPanel::onSelection()
{
    if (!m_controller->hasSelection()) {
        if (m_form) {
            m_stack->removeWidget(m_form);
            m_form->hide();
            m_form->setParent(nullptr);
            m_form->deleteLater();
            m_form = nullptr;
        }
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const QString id = m_controller->selectedId();
    if (m_form && m_form->idBarang() == id) {
        // The same product keeps its form and any edits in it, and follows the stored row.
        m_form->muatUlang(m_controller->selectedProduct.get());
        return;
    }
    if (m_form) {
        m_stack->removeWidget(m_form);
        m_form->hide();
        m_form->setParent(nullptr);
        m_form->deleteLater();
    }
    m_form = new ProductDetailForm(m_controller->selectedProduct.get(), this);
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
}

void ProductRightPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->segarkanTerpilih();
}

ProductDetailForm *ProductRightPanel::form() const
{
    return m_form;
}
