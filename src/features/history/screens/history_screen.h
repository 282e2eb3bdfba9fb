#pragma once
// "Riwayat Transaksi": every sale on this PC, newest first, one card per sale, with the LAN
// banner and delivery-state chips on a client till, the cashier filter, the detail and LAN
// dialogs, and per sale the reprint and the WhatsApp receipt.
#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QWidget>
#include <vector>

class HistoryController;
class QComboBox;
class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class BusySpinner;

// The filtered sales as list rows; Qt::UserRole answers the whole sale row.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HistoryListModel(HistoryController *controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void reload();
    // The controller put a row into its list at `posisi`: rows after it move down by one and
    // the new one is shown when it passes the filters.
    void sisipkan(int posisi);

private:
    HistoryController *m_controller;
    std::vector<int> m_rows;
};

// Paints one sale card and tells which of its parts a click hit.
class HistoryCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Zone { Card, Print, Share, LanBadge };
    struct Zones {
        QRect card, print, share, lanBadge; // lanBadge empty when no badge is drawn
    };

    explicit HistoryCardDelegate(HistoryController *controller, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    Zones zones(const QRect &rect, const QVariantMap &row) const;
    // "Cetak Ulang Struk" over the printer button, "Kirim Struk WA" over the share button.
    QString toolTipAt(const QRect &rect, const QVariantMap &row, const QPoint &pos) const;

Q_SIGNALS:
    void activated(HistoryCardDelegate::Zone zone, const QVariantMap &row);

private:
    bool lanBadgeShown(const QVariantMap &row) const;
    HistoryController *m_controller;
};

class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit HistoryScreen(bool asTab = false, QWidget *parent = nullptr);

    // "5 Januari 2025, Jam 09:07"; a text that is no date and time comes back unchanged.
    static QString formatTanggalLokal(const QString &text);

    HistoryController *controller() const { return m_controller; }
    QListView *listView() const { return m_list; }
    HistoryCardDelegate *delegate() const { return m_delegate; }

    void openDetail(const QVariantMap &row);
    void showLanDetail(const QVariantMap &row);

private:
    QWidget *buildAppBar();
    QWidget *buildLanBanner();
    QWidget *buildKasirFilter();
    QWidget *buildListArea();
    QPushButton *filterChip(const QString &value, const QString &objectName);

    void refreshAll();
    void scheduleListRefresh();
    void refreshLanBanner();
    void refreshChips();
    void refreshKasirFilter();
    void refreshList();
    void showListPage();
    void onPenjualanMasuk(int posisi);

    HistoryController *m_controller;
    bool m_asTab;

    QFrame *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    QLabel *m_bannerTitle = nullptr;
    QLabel *m_bannerLine = nullptr;
    QPushButton *m_syncButton = nullptr;
    BusySpinner *m_syncSpinner = nullptr;
    QList<QPair<QString, QPushButton *>> m_chips;

    QWidget *m_kasirRow = nullptr;
    QComboBox *m_kasirCombo = nullptr;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_noMatch = nullptr;
    QListView *m_list = nullptr;
    HistoryListModel *m_model = nullptr;
    HistoryCardDelegate *m_delegate = nullptr;
    bool m_listRefreshPending = false;
};
