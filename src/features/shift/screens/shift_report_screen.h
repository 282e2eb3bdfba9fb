#pragma once
// "Riwayat Shift / Tutup Kasir": the shifts of this PC by period and cashier with the totals of
// the closed ones; on a client till also the closed shifts still waiting for the master, with
// their resend. A pushed page without arguments.
#include <QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// One shift in the list; a click, Enter or Space opens its detail.
class ShiftKartu : public QFrame {
    Q_OBJECT
public:
    explicit ShiftKartu(const QVariantMap &shift, QWidget *parent = nullptr);
    const QVariantMap &shift() const { return m_shift; }

    // "Pas" for no difference, otherwise the amount with its sign ("+Rp 2.500", "-Rp 2.500").
    static QString teksSelisih(double selisih);
    // Green for none, orange for more cash than expected, red for less.
    static QColor warnaSelisih(double selisih);

Q_SIGNALS:
    void dipilih(const QVariantMap &shift);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QVariantMap m_shift;
};

class ShiftReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftReportScreen(QWidget *parent = nullptr);

    static inline const QString kHariIni = QStringLiteral("hari_ini");
    static inline const QString k7Hari = QStringLiteral("7hari");
    static inline const QString kSemua = QStringLiteral("semua");

    // The lower bound of waktu_buka for a period at `now` (empty for "semua").
    static QString batasPeriode(const QString &periode, const QDateTime &now);
    // Distinct cashier names of the rows, sorted by their lower-case form.
    static QStringList daftarKasir(const QList<QVariantMap> &rows);

    void _muat();
    QCoro::Task<> _syncShift();

    // State, for the tests.
    const QList<QVariantMap> &rows() const { return m_rows; }
    QList<QVariantMap> _tampil() const;
    QString periode() const { return m_periode; }
    QString filterKasir() const { return m_kasir; }
    bool isLoading() const { return m_loading; }
    bool modeClient() const { return m_modeClient; }
    int belumTerkirim() const { return m_belumTerkirim; }
    bool mengirim() const { return m_mengirim; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildBanner();
    QWidget *buildChips();
    QWidget *buildFilterKasir();
    QWidget *buildTotal();
    QWidget *buildList();

    void pilihPeriode(const QString &periode);
    void pilihKasir(int index);
    void bukaDetail(const QVariantMap &shift);
    void redraw();
    void redrawBanner();
    void redrawKasir();
    void redrawTotal();
    void redrawList();
    void tambahKartuBerikut();

    QList<QVariantMap> m_rows;
    bool m_loading = true;
    QString m_periode = kHariIni;
    QString m_kasir = kSemua;
    bool m_modeClient = false;
    int m_belumTerkirim = 0;
    bool m_mengirim = false;
    bool m_sudahTampil = false;
    int m_tarikan = 0; // wheel turns upwards past the top of the list: a pull to reload

    QWidget *m_banner;
    QLabel *m_bannerTeks;
    QPushButton *m_kirim;
    QButtonGroup *m_chips;
    QWidget *m_barisKasir;
    QComboBox *m_pilihKasir;
    QFrame *m_total;
    QLabel *m_totalShift;
    QLabel *m_totalDisetor;
    QLabel *m_totalSelisih;
    QStackedWidget *m_body;
    QWidget *m_loadingPage;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_listArea;
    QVBoxLayout *m_listLayout;
    QList<QVariantMap> m_tampilCache;
    int m_dibangun = 0;
};
