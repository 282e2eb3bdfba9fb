#pragma once
// "Kelola Stok & Opname": the goods with their stock, each with its adjustment dialog.
#include <QRect>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QWidget>

class NamaBarangFilter;
class DaftarBarangSendiri;
class QLineEdit;
class QListView;
class QStackedWidget;
class StockController;

// One card per product: name, category, the stock with its unit and the adjust button.
class StokCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QRect tombolRect(const QRect &card);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

class StockScreen : public QWidget {
    Q_OBJECT
public:
    // args "asTab" = true when built as a tab of the main layout.
    explicit StockScreen(const QVariantMap &args = {}, QWidget *parent = nullptr);

    void showOpnameDialog(const QVariantMap &barang);

    // "12 PCS" / "Kategori: Umum" of one goods row.
    static QString labelStok(const QVariantMap &barang);
    static QString subjudul(const QVariantMap &barang);

    QListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }

    // Centre of the adjust button of a shown row, in the list's viewport.
    QPoint tombolPos(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    bool m_asTab;
    StockController *m_controller;
    DaftarBarangSendiri *m_products;
    NamaBarangFilter *m_filter;
    QLineEdit *m_search;
    QAction *m_clear;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_empty;
    QListView *m_list;
};
