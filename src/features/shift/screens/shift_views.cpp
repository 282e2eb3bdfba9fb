/*
 * Builds the read-only views of a shift: small styling helpers in ShiftUi, a summary box of
 * precomputed rows, a collapsible breakdown of kasbon and drawer expenses, and the body of a
 * closed shift's detail. ShiftDetailBody stacks cashier and time rows, a ShiftRingkasanView fed by
 * ShiftService::barisHitungDariRow, a box with counted cash, difference, handover and remainder,
 * an optional note, and last a ShiftRincianTile. The tile creates its ShiftRincianView only when
 * opened and deletes it on close, then asks the enclosing ShiftDialogShell to refit. Amounts are
 * read with ShiftService::angka and printed with ShiftService::rp.
 */
#include "features/shift/screens/shift_views.h"

#include "core/money/money.h"
#include "features/shift/controllers/shift_service.h"
#include "features/shift/screens/shift_dialog_shell.h"
#include "ui/icons.h"
#include "ui/ribuan_formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace ShiftUi {

QString css(const QColor &c)
{
    // HexRgb gives "#rrggbb", so any alpha in the colour is dropped from the stylesheet text.
    return c.name(QColor::HexRgb);
}

// The label takes the stretch and wraps, while the value keeps its natural width on the right and
// aligns to the top when the label wraps to several lines.
QWidget *barisUang(const QString &label, const QString &nilai, int size, bool tebal, const QColor &warna,
                   QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 2, 0, 2);
    lay->setSpacing(8);
    auto *l = new QLabel(label, w);
    l->setObjectName(QStringLiteral("barisLabel"));
    l->setWordWrap(true);
    l->setStyleSheet(
        QStringLiteral("color: #424242; font-size: %1px;%2").arg(size).arg(tebal ? " font-weight: 700;" : ""));
    auto *v = new QLabel(nilai, w);
    v->setObjectName(QStringLiteral("barisNilai"));
    v->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The value's colour is also kept as the dynamic property "warna", empty when no valid colour
    // was given, whereas the stylesheet below falls back to #424242.
    v->setProperty("warna", warna.isValid() ? css(warna) : QString());
    v->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;%3")
                         .arg(warna.isValid() ? css(warna) : QStringLiteral("#424242"))
                         .arg(size)
                         .arg(tebal ? " font-weight: 700;" : ""));
    lay->addWidget(l, 1);
    lay->addWidget(v, 0, Qt::AlignTop);
    return w;
}

QLineEdit *fieldUang(bool besar, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    // The thousands formatting is installed by RibuanFormatter::pasang; the field's own frame and
    // border are removed because bingkaiUang draws the box around it.
    RibuanFormatter::pasang(f);
    f->setFrame(false);
    f->setStyleSheet(besar ? QStringLiteral("QLineEdit { border: none; font-size: 22px; font-weight: 700; "
                                            "background: transparent; padding: 4px 0; }")
                           : QStringLiteral("QLineEdit { border: none; font-size: 15px; background: transparent;"
                                            " padding: 4px 0; }"));
    return f;
}

// The field is reparented into the frame with an "Rp " prefix to its left, so the caller adds the
// returned frame, not the field; besar should match the value given to fieldUang so the prefix and
// digits share a font size.
QWidget *bingkaiUang(QLineEdit *field, bool besar, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("bingkaiUang"));
    frame->setStyleSheet(QStringLiteral("QFrame#bingkaiUang { border: 1px solid #CFCFCF; border-radius: 10px;"
                                        " background: white; }"));
    auto *lay = new QHBoxLayout(frame);
    lay->setContentsMargins(12, 4, 12, 4);
    lay->setSpacing(4);
    auto *prefix = new QLabel(QStringLiteral("Rp "), frame);
    prefix->setStyleSheet(besar ? QStringLiteral("font-size: 22px; font-weight: 700; color: #616161;")
                                : QStringLiteral("font-size: 15px; color: #616161;"));
    lay->addWidget(prefix);
    field->setParent(frame);
    lay->addWidget(field, 1);
    return frame;
}

QFrame *kotak(const QColor &warna, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("kotakWarna"));
    // The same colour gives a 10% fill and a 45% border, e.g. QColor(255,0,0) yields
    // rgba(255,0,0,0.10) and rgba(255,0,0,0.45); the object-name selector keeps nested QFrames
    // from picking up the style.
    f->setStyleSheet(QStringLiteral("QFrame#kotakWarna { background: rgba(%1,%2,%3,0.10); border: 1px solid "
                                    "rgba(%1,%2,%3,0.45); border-radius: 10px; }")
                         .arg(warna.red())
                         .arg(warna.green())
                         .arg(warna.blue()));
    return f;
}

} // namespace ShiftUi

// --- summary box ---------------------------------------------------------------------------

ShiftRingkasanView::ShiftRingkasanView(const QList<ShiftBaris> &baris, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("shiftRingkasan"));
    setStyleSheet(QStringLiteral("QFrame#shiftRingkasan { background: #F5F5F5; border-radius: 12px; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 10, 12, 10);
    lay->setSpacing(2);
    // Rows keep their given order; a row marked utama becomes a green box with a large value,
    // preceded by 6px of spacing, and every other row is a plain barisUang at size 13.
    for (const ShiftBaris &b : baris) {
        if (!b.utama) {
            lay->addWidget(ShiftUi::barisUang(b.label, b.nilai, 13, b.tebal, b.warna, this));
            continue;
        }
        auto *box = new QFrame(this);
        box->setObjectName(QStringLiteral("shiftTotal"));
        box->setStyleSheet(QStringLiteral("QFrame#shiftTotal { background: #E8F5E9; border: 1px solid #66BB6A;"
                                          " border-radius: 10px; }"));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        auto *l = new QLabel(b.label, box);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; color: #1B5E20;"));
        auto *v = new QLabel(b.nilai, box);
        v->setObjectName(QStringLiteral("shiftTotalNilai"));
        v->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800; color: #2E7D32;"));
        row->addWidget(l, 1);
        row->addWidget(v);
        lay->addSpacing(6);
        lay->addWidget(box);
    }
}

// --- breakdown -----------------------------------------------------------------------------

QString ShiftRincianView::member(const QVariantMap &item)
{
    // A null or missing nama_member falls back to id_member; if that is also null or only blank,
    // the result is "Umum", e.g. nama_member null and id_member 12 give "12".
    QVariant v = item.value(QStringLiteral("nama_member"));
    if (v.isNull() || !v.isValid())
        v = item.value(QStringLiteral("id_member"));
    const QString s = v.isNull() ? QString() : v.toString().trimmed();
    return s.isEmpty() ? QStringLiteral("Umum") : s;
}

ShiftRincianView::ShiftRincianView(const QVariantMap &shift, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shiftRincian"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(8);
    // rincian yields the four lists read below by key; a missing key gives an empty list, which
    // grup skips.
    const auto data = ShiftService::rincian(shift);
    // Shifts whose sumber is ShiftService::kLan get a different empty message and a footnote,
    // since only their totals reach this machine.
    const bool dariClient = shift.value(QStringLiteral("sumber")).toString() == ShiftService::kLan;

    auto abu = [this](const QString &t) {
        auto *l = new QLabel(t, this);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        return l;
    };

    // When every list is empty a single grey message replaces the groups and construction stops.
    bool adaIsi = false;
    for (const auto &list : data)
        adaIsi = adaIsi || !list.isEmpty();
    if (!adaIsi) {
        lay->addWidget(abu(dariClient ? QStringLiteral("Rincian kasbon dan pengeluaran dari perangkat kasir tidak "
                                                       "tersimpan di Master (hanya totalnya).")
                                      : QStringLiteral("Tidak ada kasbon atau pengeluaran pada shift ini.")));
        return;
    }

    using Teks = std::function<QString(const QVariantMap &)>;
    // Each non-empty group shows its title with the item count and the sum of nominal, then one
    // indented line per item with its time and text, amount on the right; e.g. items of 10000 and
    // 5000 give "(2)" and rp(15000).
    auto grup = [&](const QString &judul, const QList<QVariantMap> &items, const Teks &teks) {
        if (items.isEmpty())
            return;
        double total = 0;
        for (const QVariantMap &it : items)
            total += ShiftService::angka(it.value(QStringLiteral("nominal")));
        auto *g = new QWidget(this);
        auto *gl = new QVBoxLayout(g);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->setSpacing(2);
        auto *head = new QHBoxLayout;
        auto *t = new QLabel(judul + QStringLiteral(" (%1)").arg(items.size()), g);
        t->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #424242;"));
        auto *s = new QLabel(ShiftService::rp(total), g);
        s->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #424242;"));
        head->addWidget(t, 1);
        head->addWidget(s);
        gl->addLayout(head);
        for (const QVariantMap &it : items) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(12, 0, 0, 0);
            auto *l = new QLabel(
                ShiftDialogShell::jamPendek(it.value(QStringLiteral("tanggal"))) + QStringLiteral(" • ") + teks(it), g);
            l->setWordWrap(true);
            l->setStyleSheet(QStringLiteral("font-size: 11px; color: #757575;"));
            auto *v = new QLabel(ShiftService::rp(ShiftService::angka(it.value(QStringLiteral("nominal")))), g);
            v->setStyleSheet(QStringLiteral("font-size: 11px; color: #424242;"));
            row->addWidget(l, 1);
            row->addWidget(v, 0, Qt::AlignTop);
            gl->addLayout(row);
        }
        lay->addWidget(g);
    };
    // Invoice lines read "no_faktur • member", with member falling back as described above.
    auto faktur = [](const QVariantMap &it) {
        return it.value(QStringLiteral("no_faktur")).toString() + QStringLiteral(" • ") + member(it);
    };
    grup(QStringLiteral("Dijual secara kasbon"), data.value(QStringLiteral("kasbon_baru")), faktur);
    grup(QStringLiteral("Cicilan kasbon saat transaksi"), data.value(QStringLiteral("cicilan")), faktur);
    grup(QStringLiteral("Pembayaran kasbon (menu Kasbon)"), data.value(QStringLiteral("bayar_kasbon")),
         [](const QVariantMap &it) {
             const QVariant ref = it.value(QStringLiteral("no_ref"));
             return member(it) + QStringLiteral(" • ") + (ref.isNull() ? QString() : ref.toString());
         });
    // A null or empty keterangan is shown as "-".
    grup(QStringLiteral("Pengeluaran laci"), data.value(QStringLiteral("pengeluaran")), [](const QVariantMap &it) {
        const QVariant k = it.value(QStringLiteral("keterangan"));
        const QString s = k.isNull() ? QString() : k.toString();
        return s.isEmpty() ? QStringLiteral("-") : s;
    });
    if (dariClient)
        lay->addWidget(abu(QStringLiteral("Kasbon baru dan cicilan diambil dari transaksi yang masuk ke Master. "
                                          "Pembayaran kasbon dan pengeluaran di perangkat kasir hanya tampil sebagai "
                                          "total.")));
}

ShiftRincianTile::ShiftRincianTile(const QVariantMap &shift, QWidget *parent) : QWidget(parent), m_shift(shift)
{
    setObjectName(QStringLiteral("shiftRincianTile"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    m_tombol = new QToolButton(this);
    m_tombol->setObjectName(QStringLiteral("tombolRincian"));
    // "&&" shows one ampersand instead of marking a shortcut letter
    m_tombol->setText(QStringLiteral("Lihat rincian kasbon && pengeluaran"));
    m_tombol->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tombol->setIcon(Icons::icon(QStringLiteral("expand_more"), QColor(0x42, 0x42, 0x42), 18));
    // The button is checkable and its toggled signal drives setTerbuka, so clicking and calling
    // setTerbuka take the same path.
    m_tombol->setCheckable(true);
    m_tombol->setAutoRaise(true);
    m_tombol->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tombol->setStyleSheet(QStringLiteral("QToolButton { font-weight: 700; border: none; text-align: left;"
                                           " padding: 6px 0; color: #424242; }"));
    lay->addWidget(m_tombol);
    connect(m_tombol, &QToolButton::toggled, this, &ShiftRincianTile::setTerbuka);
}

void ShiftRincianTile::setTerbuka(bool open)
{
    // A direct call whose value differs from the button only flips the check state; toggled
    // re-enters with a matching state and does the work there, so it runs exactly once.
    if (m_tombol->isChecked() != open) {
        m_tombol->setChecked(open); // comes back here through toggled
        return;
    }
    m_tombol->setIcon(Icons::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                  QColor(0x42, 0x42, 0x42), 18));
    // The breakdown is built lazily on open and deleted on close, so each reopening rebuilds it
    // from m_shift.
    if (open && !m_view) {
        m_view = new ShiftRincianView(m_shift, this);
        layout()->addWidget(m_view);
        m_view->show();
    } else if (!open && m_view) {
        delete m_view;
        m_view = nullptr;
    }
    updateGeometry();
    // Only when the top-level window is a ShiftDialogShell is its layout activated first, so
    // sesuaikanUkuran measures the new content and the dialog grows or shrinks with it.
    if (auto *shell = qobject_cast<ShiftDialogShell *>(window())) {
        if (shell->layout())
            shell->layout()->activate();
        shell->sesuaikanUkuran();
    }
    if (open) {
        // A breakdown opened below the fold of a low screen is scrolled to, once laid out.
        QPointer<ShiftRincianView> view = m_view;
        // A zero-delay timer runs after the pending layout, so the view has its final geometry
        // when scrolled to.
        QTimer::singleShot(0, this, [this, view] {
            if (!view)
                return;
            // Only the nearest enclosing QScrollArea scrolls, keeping an 8px vertical margin
            // around the view.
            for (QWidget *p = parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    area->ensureWidgetVisible(view, 0, 8);
                    break;
                }
        });
    }
}

// --- closed shift --------------------------------------------------------------------------

QString ShiftDetailBody::teksSelisih(double selisih)
{
    // The sign from Money::banding picks the wording and the amount is always printed positive,
    // e.g. -2500 gives "Kurang " followed by rp(2500) and 0 gives "Pas".
    const int arah = Money::banding(selisih, 0);
    if (arah == 0)
        return QStringLiteral("Pas");
    if (arah > 0)
        return QStringLiteral("Lebih ") + ShiftService::rp(selisih);
    return QStringLiteral("Kurang ") + ShiftService::rp(-selisih);
}

ShiftDetailBody::ShiftDetailBody(const QVariantMap &shift, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shiftDetailBody"));
    // Reads a numeric field of the shift by key through ShiftService::angka.
    auto a = [&shift](const char *k) { return ShiftService::angka(shift.value(QLatin1String(k))); };
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);

    auto *waktu = new QVBoxLayout;
    waktu->setSpacing(0);
    waktu->addWidget(
        ShiftUi::barisUang(QStringLiteral("Kasir"), shift.value(QStringLiteral("nama_kasir")).toString(), 12));
    waktu->addWidget(ShiftUi::barisUang(QStringLiteral("Buka"),
                                        ShiftDialogShell::jamPendek(shift.value(QStringLiteral("waktu_buka"))), 12));
    waktu->addWidget(ShiftUi::barisUang(QStringLiteral("Tutup"),
                                        ShiftDialogShell::jamPendek(shift.value(QStringLiteral("waktu_tutup"))), 12));
    lay->addLayout(waktu);

    lay->addWidget(new ShiftRingkasanView(ShiftService::barisHitungDariRow(shift), this));

    auto *hitung = new QFrame(this);
    hitung->setObjectName(QStringLiteral("shiftHitung"));
    hitung->setStyleSheet(QStringLiteral("QFrame#shiftHitung { background: #F5F5F5; border-radius: 12px; }"));
    auto *hl = new QVBoxLayout(hitung);
    hl->setContentsMargins(12, 10, 12, 10);
    hl->setSpacing(2);
    const double selisih = a("selisih");
    // Only an exact match is green; both a surplus and a shortfall are shown in dark red here.
    const bool pas = Money::banding(selisih, 0) == 0;
    hl->addWidget(
        ShiftUi::barisUang(QStringLiteral("Uang fisik di laci"), ShiftService::rp(a("uang_fisik")), 13, true));
    hl->addWidget(ShiftUi::barisUang(QStringLiteral("Selisih"), teksSelisih(selisih), 13, true,
                                     pas ? ShiftWarna::hijau() : ShiftWarna::merahTua()));
    hl->addWidget(ShiftUi::barisUang(QStringLiteral("Diserahkan ke owner"), ShiftService::rp(a("disetor"))));
    hl->addWidget(
        ShiftUi::barisUang(QStringLiteral("Sisa di laci (kas awal berikutnya)"), ShiftService::rp(a("sisa_laci"))));
    lay->addWidget(hitung);

    const QVariant c = shift.value(QStringLiteral("catatan"));
    // A null or whitespace-only catatan adds no note label.
    const QString catatan = c.isNull() ? QString() : c.toString().trimmed();
    if (!catatan.isEmpty()) {
        auto *l = new QLabel(QStringLiteral("Catatan: ") + catatan, this);
        l->setObjectName(QStringLiteral("shiftCatatan"));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        lay->addWidget(l);
    }
    lay->addWidget(new ShiftRincianTile(shift, this));
}
