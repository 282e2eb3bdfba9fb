#pragma once
// "Riwayat Pembelian / Restock": past purchase invoices, a table on wide screens and
// expandable cards on narrow ones.
#include <QVariantMap>
#include <QWidget>

class PembelianHistoryController;
class QStackedWidget;
class QVBoxLayout;

class PembelianHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit PembelianHistoryScreen(QWidget *parent = nullptr);

    // "dd MMM yyyy, HH:mm"; "-" for nothing; a text that is no date stays as it is.
    static QString parseTanggal(const QVariant &tanggal);
    // The texts of one invoice line: name, quantity and price, subtotal.
    static QString namaBaris(const QVariantMap &line);
    static QString qtyHargaBaris(const QVariantMap &line);

    bool isDesktopLayout() const;
    void showDetailDialogDesktop(const QVariantMap &faktur);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void chooseForm();
    QWidget *buildDesktopLayout();
    QWidget *buildMobileLayout();
    QWidget *buildLineRow(const QVariantMap &line, QWidget *parent);

    PembelianHistoryController *m_controller;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_empty;
    QWidget *m_desktop = nullptr;
    QWidget *m_mobile = nullptr;
};
