#pragma once
// "Live Dashboard Cloud": today's turnover and receipts of all branches or one, each branch's
// share and the latest transactions. Every opening starts a new controller and loads afresh.
#include <QWidget>

class OwnerDashboardController;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class OwnerDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit OwnerDashboardScreen(QWidget *parent = nullptr);

    OwnerDashboardController *controller() const { return m_c; }

    // A list value read as text ("-" when missing) and as money ("Rp 0" when unreadable).
    static QString teksNilai(const QVariant &v);
    static QString uangNilai(const QVariant &v);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildList();
    QWidget *buildSummary(QWidget *parent);
    void isiPilihanCabang();
    void segarkanRingkasan();
    void segarkanBagian();
    void segarkanMuat();

    OwnerDashboardController *m_c;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QComboBox *m_cabang = nullptr;
    QLabel *m_omzet = nullptr;
    QLabel *m_struk = nullptr;
    QVBoxLayout *m_bagian = nullptr;
    QWidget *m_isiBagian = nullptr;
};
