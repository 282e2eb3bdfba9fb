#pragma once
// The shell's controller: the tab shown, the two short lists of the right-hand panel and the
// signed-in user's role and rights. Every right is decided here (hasAccess) and every tab
// switch goes through changeTab.
#include "core/async/background_load.h"
#include "core/database/database_helper.h"
#include "platform/rx.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

struct PerubahanTabel;

class MainController : public QObject {
    Q_OBJECT
public:
    // Tab indexes of the main layout; the sidebar, the home menu and other screens use them.
    enum Tab {
        TabHome = 0,
        TabKasir = 1,
        TabLaporan = 2,
        TabSetting = 3,
        TabBarang = 4,
        TabStok = 5,
        TabPembelian = 6,
        TabMember = 7,
        TabKasbon = 8,
        TabPengeluaran = 9,
        TabRiwayat = 10,
        TabCount = 11
    };

    explicit MainController(QObject *parent = nullptr);

    Rx<int> currentTab{0};
    Rx<QList<QVariantMap>> transaksiTerbaru;
    Rx<QList<QVariantMap>> stokMenipis;
    Rx<QString> role;
    Rx<QVariantMap> hakAkses;

    // The owner always; anyone else only where the rights object holds the boolean true.
    bool hasAccess(const QString &key) const;
    void changeTab(int index);
    void loadRightPanelData();
    // Reloads the panel's two lists only when the file changed since their last load.
    void refreshRightPanelIfChanged();
    // Reads the panel's two lists on a worker thread, then shows them; a newer load wins.
    void muatPanelDiLatar();
    // A change notice: reads again when it names sales or goods.
    void terimaPerubahan(const PerubahanTabel &p);
    // The one money display of the program: "Rp 12.500", "-Rp 1.500", "Rp 0".
    static QString formatRupiah(double amount);

    // Reads role and rights from the session keys; an unreadable rights text grants nothing.
    void _loadAccessData();
    // A layout built for a login starts on the home tab with the rights of that login only.
    void resetForLogin();

    // Rights key of a tab ("" for the home tab and any index outside the table).
    static QString rightsKey(int index);
    // Width of the right-hand panel on a tab: 0, 260 or 350.
    static int rightPanelWidth(int index);

    // Texts of the panel's rows: a value read as a number (0 when it is not one), the "HH:mm"
    // of a stored date-time ("-" when it is none), and a stock quantity ("3", "2.50").
    static double angkaDari(const QVariant &value);
    static QString jamDari(const QVariant &value);
    static QString stokTeks(double stok);

    // Replace how the start registers the till's controller and how the till's tab asks it for
    // the keyboard (by default: PosController for the run, and its mintaFokusQty).
    static void setTillHooks(std::function<void()> registerPos, std::function<void()> focusPos);

    // Has the panel's lists follow every load of the home figures (a client's sale reaching
    // the master, a closed expense form). Made at the start and again by the layout, which
    // makes the home controller after this one.
    void followHome();

private:
    struct PanelKanan {
        QList<QVariantMap> transaksi;
        QList<QVariantMap> stok;
    };
    static PanelKanan bacaPanel(Database &db);
    void onInit();

    std::optional<DatabaseHelper::DataStamp> m_stamp;
    // Last: its destructor waits for a load still running.
    BackgroundLoad m_muat;
};
