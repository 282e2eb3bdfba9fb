/*
 * Keeps the shell's tab, rights and right-panel lists in its Rx fields, which the screens watch.
 * The constructor reads the session's role and rights, registers the till's controller, loads both
 * lists on the window's thread, then ties later reloads to HomeController's dimuat signal and to
 * table-change notices. changeTab is the one gate for switching tabs: it checks hasAccess against
 * rightsKey, then refreshes what the new tab shows. Lists load either synchronously
 * (loadRightPanelData) or on a worker (muatPanelDiLatar), and both go through m_muat, so a worker
 * read started earlier is dropped before a synchronous load.
 */
#include "features/dashboard/controllers/main_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/session_helper.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
// Replaceable steps for the till; both are empty until setTillHooks, and an empty one means the
// built-in behaviour in onInit and changeTab.
struct TillHooks {
    std::function<void()> registerPos;
    std::function<void()> focusPos;
};

// One set for the whole process, built on first use, so setTillHooks affects every later onInit
// and changeTab of any controller.
TillHooks &tillHooks()
{
    static TillHooks h;
    return h;
}

// Turns each result row into a column-name map, in the query's order; an empty result gives an
// empty list.
QList<QVariantMap> toMaps(const RowSet &rows)
{
    QList<QVariantMap> out;
    out.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        out << rows.map(i);
    return out;
}
} // namespace

MainController::MainController(QObject *parent) : QObject(parent)
{
    onInit();
}

void MainController::setTillHooks(std::function<void()> registerPos, std::function<void()> focusPos)
{
    // Both hooks are replaced together: passing an empty function for one brings back its default.
    tillHooks() = TillHooks{std::move(registerPos), std::move(focusPos)};
}

void MainController::onInit()
{
    _loadAccessData();
    // The till's controller lives for the run; one that is registered already stays.
    if (tillHooks().registerPos)
        tillHooks().registerPos();
    else
        Registry::put<PosController>();
    // The first lists are read on the window's thread, so the panel has rows before any change
    // notice arrives.
    loadRightPanelData();
    // Does nothing yet when no HomeController is registered; the layout calls followHome again
    // later.
    followHome();
    // A sale, a stock count or a purchase from any connection: the two lists follow.
    connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah, this,
            &MainController::terimaPerubahan);
}

void MainController::followHome()
{
    // So a new sale shows in the panel at once, beside the figures that count it.
    auto *home = Registry::find<HomeController>();
    if (!home)
        return;
    // UniqueConnection keeps the repeated call from adding a second connection, which would reload
    // the panel twice per home load.
    connect(home, &HomeController::dimuat, this, &MainController::refreshRightPanelIfChanged, Qt::UniqueConnection);
}

QString MainController::rightsKey(int index)
{
    // These keys are the ones HomeScreen's menu table checks, so a tile and a tab switch ask for
    // the same right.
    switch (index) {
    case TabKasir:
        return QStringLiteral("pos");
    case TabLaporan:
        return QStringLiteral("laporan");
    case TabSetting:
        return QStringLiteral("setting");
    case TabBarang:
        return QStringLiteral("barang");
    case TabStok:
        return QStringLiteral("stok");
    case TabPembelian:
        return QStringLiteral("pembelian");
    case TabMember:
        return QStringLiteral("member");
    case TabKasbon:
        return QStringLiteral("kasbon");
    case TabPengeluaran:
        return QStringLiteral("pengeluaran");
    case TabRiwayat:
        return QStringLiteral("riwayat");
    default:
        return {};
    }
}

int MainController::rightPanelWidth(int index)
{
    // The till tab gets no panel; goods and members get the wider one.
    if (index == TabKasir)
        return 0;
    if (index == TabBarang || index == TabMember)
        return 350;
    return 260;
}

bool MainController::hasAccess(const QString &key) const
{
    // Exact, case-sensitive match: a role of "owner" goes through the rights map like any other.
    if (role.get() == QLatin1String("OWNER"))
        return true;
    const QVariant v = hakAkses.get().value(key);
    // Only a real boolean grants: "true" as text or the number 1 do not.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

void MainController::changeTab(int index)
{
    const QString key = rightsKey(index);
    // The home tab and indexes with no key are never refused; a refusal leaves currentTab as it
    // was.
    if (!key.isEmpty() && !hasAccess(key)) {
        SnackMessage m;
        m.title = QStringLiteral("Akses Ditolak 🔒");
        m.message = QStringLiteral("Akun Anda tidak memiliki izin untuk membuka menu ini.");
        m.tone = Tone::Red;
        m.textColor = Qt::white;
        m.icon = QStringLiteral("lock");
        Snackbar::show(m);
        return;
    }
    currentTab.set(index);
    // Figures and lists are read again only when the file changed since they were loaded:
    // every write (a sale, a purchase, a stock count, an import, a client's sale) moves the
    // stamp, so what shows is always current.
    if (index == TabHome) {
        if (auto *home = Registry::find<HomeController>())
            home->refreshIfChanged();
    } else if (index == TabKasir) {
        // A hook set by setTillHooks takes the keyboard request; otherwise the registered
        // PosController is asked, and nothing happens when none is registered.
        if (tillHooks().focusPos)
            tillHooks().focusPos();
        else if (auto *pos = Registry::find<PosController>())
            pos->mintaFokusQty();
    }
    // Runs on every allowed switch, the home tab included, so the panel follows writes made while
    // another tab was shown.
    refreshRightPanelIfChanged();
}

void MainController::refreshRightPanelIfChanged()
{
    // Compares with the stamp kept by the last synchronous load; loadRightPanelData empties it
    // first and refills it only after both reads.
    if (DatabaseHelper::instance().unchangedSince(m_stamp))
        return;
    loadRightPanelData();
}

MainController::PanelKanan MainController::bacaPanel(Database &db)
{
    PanelKanan p;
    // The same two queries as loadRightPanelData: the five newest sales, and the five goods whose
    // stock is at or below 10, lowest first.
    p.transaksi = toMaps(db.select(QStringLiteral("SELECT * FROM table_transaksi ORDER BY created_at DESC LIMIT 5")));
    p.stok = toMaps(
        db.select(QStringLiteral("SELECT * FROM table_barang WHERE stok <= ? ORDER BY stok ASC LIMIT 5"), {10}));
    return p;
}

void MainController::loadRightPanelData()
{
    m_muat.drop(); // a read still running off the window's thread is older than this one
    m_stamp.reset();
    try {
        // The stamp is taken before the reads and stored only after both succeed, so a failure
        // leaves m_stamp empty.
        const std::optional<DatabaseHelper::DataStamp> stamp = DatabaseHelper::instance().dataStamp();
        Database &db = DatabaseHelper::instance().database();
        // One list after the other: a failed second read keeps the first one's news.
        transaksiTerbaru.set(
            toMaps(db.select(QStringLiteral("SELECT * FROM table_transaksi ORDER BY created_at DESC LIMIT 5"))));
        stokMenipis.set(toMaps(db.select(
            QStringLiteral("SELECT * FROM table_barang WHERE stok <= ? ORDER BY stok ASC LIMIT 5"), {10})));
        m_stamp = stamp;
    } catch (const DbError &e) {
        Console::line(QStringLiteral("Error memuat panel kanan: ") + e.message());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error memuat panel kanan: ") + QString::fromUtf8(e.what()));
    }
}

void MainController::muatPanelDiLatar()
{
    struct Muatan {
        std::optional<PanelKanan> panel;
        QString error;
    };
    // The reader is made here on the window's thread; only the copy captured below is used on the
    // worker, which opens its own Database from it.
    Database::Reader reader;
    try {
        reader = DatabaseHelper::instance().database().reader();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error memuat panel kanan: ") + QString::fromUtf8(e.what()));
        return;
    }
    m_muat.start(
        this,
        [reader](const BackgroundLoad::Batal &) {
            Muatan m;
            try {
                Database db;
                reader.open(db);
                // Exceptions derived from std::exception become text in the result, and the window
                // side decides what to log.
                m.panel = bacaPanel(db);
            } catch (const std::exception &e) {
                m.error = QString::fromUtf8(e.what());
            }
            return m;
        },
        [this](const Muatan &m) {
            // Unlike the synchronous path, both lists change together or not at all, and m_stamp
            // is left as it was.
            if (!m.panel) {
                Console::line(QStringLiteral("Error memuat panel kanan: ") + m.error);
                return;
            }
            transaksiTerbaru.set(m.panel->transaksi);
            stokMenipis.set(m.panel->stok);
        });
}

void MainController::terimaPerubahan(const PerubahanTabel &p)
{
    // Notices for other tables are ignored: only these two feed the panel's queries.
    static const QStringList kTabel{QStringLiteral("table_transaksi"), QStringLiteral("table_barang")};
    if (p.menyentuh(kTabel))
        muatPanelDiLatar();
}

QString MainController::formatRupiah(double amount)
{
    return Money::formatRupiah(amount);
}

void MainController::_loadAccessData()
{
    role.set(SessionHelper::role());
    QJsonParseError err{};
    // A valid JSON array or number also grants nothing; only an object becomes the rights map. For
    // {"pos":true,"stok":"true"} the till opens and the stock tab does not, by hasAccess's rule.
    const QJsonDocument doc = QJsonDocument::fromJson(SessionHelper::hakAkses().toUtf8(), &err);
    if (err.error == QJsonParseError::NoError && doc.isObject())
        hakAkses.set(doc.object().toVariantMap());
    else
        hakAkses.set({}); // a rights text that does not read grants nothing
}

void MainController::resetForLogin()
{
    // The tab returns to home, and the old role and rights are emptied before the session is read
    // again.
    currentTab.set(TabHome);
    role.set(QString());
    hakAkses.set({});
    _loadAccessData();
}

double MainController::angkaDari(const QVariant &value)
{
    return Teks::angka(value);
}

QString MainController::jamDari(const QVariant &value)
{
    // Null and invalid values show "-" without parsing.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("-");
    QString text = value.toString().trimmed();
    // Turns the space between date and time (index 10 of YYYY-MM-DD HH:MM:SS) into the ISO 'T', so
    // both stored forms parse; text with fractional seconds parses as ISODateWithMs, the rest as
    // ISODate. A 09:05:12 time gives 09:05.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return QStringLiteral("-");
    return t.toString(QStringLiteral("HH:mm"));
}

QString MainController::stokTeks(double stok)
{
    // NaN and infinities show as 0.
    if (!std::isfinite(stok))
        return QStringLiteral("0");
    // Whole values below 1e15 in size fit a qlonglong exactly and print without decimals (3.0
    // gives "3", -4.0 gives "-4"); anything else gets two decimals, so 2.5 gives "2.50".
    if (stok == std::floor(stok) && std::fabs(stok) < 1e15)
        return QString::number(qlonglong(stok));
    return QString::number(stok, 'f', 2);
}
