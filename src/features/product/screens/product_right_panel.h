#pragma once
// The product tab's right-hand panel: a placeholder until a product is chosen in the list,
// then that product's detail form (one form per product id).
#include <QPointer>
#include <QWidget>

class ProductController;
class ProductDetailForm;
class QStackedLayout;

class ProductRightPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProductRightPanel(QWidget *parent = nullptr);

    ProductDetailForm *form() const;

protected:
    // Shown again (back on the goods tab): the goods may have changed meanwhile.
    void showEvent(QShowEvent *event) override;

private:
    void onSelection();

    ProductController *m_controller;
    QStackedLayout *m_stack;
    QWidget *m_placeholder;
    QPointer<ProductDetailForm> m_form;
};
