/*
 * This dialog asks for the opening cash before a shift starts, optionally showing the previous
 * closed shift's cashier, closing time and leftover drawer cash. The money field is prefilled with
 * the suggested amount. Chips fill it with that suggestion or with 0, and a note appears whenever
 * the typed amount differs from the suggestion. buka() is the only path to accept(): it refuses an
 * empty field or an amount above kBatasKas, otherwise it stores m_hasil. tanya() runs the dialog
 * modally and returns m_hasil, so leaving by any other way returns no value.
 */
#include "features/shift/screens/buka_shift_dialog.h"

#include "features/shift/controllers/shift_service.h"
#include "features/shift/screens/shift_views.h"
#include "ui/icons.h"
#include "ui/ribuan_formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Upper limit for the opening cash in buka(). Exactly 1e12 is still accepted.
constexpr double kBatasKas = 1e12;

QPushButton *chip(const QString &text, const QString &icon, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // With autoDefault off, a chip never becomes the default button that Enter would press. Enter
    // in the field stays wired to buka().
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    // The "Laci kosong" chip passes an empty icon name and gets no icon.
    if (!icon.isEmpty())
        b->setIcon(Icons::icon(icon, QColor(0x42, 0x42, 0x42), 16));
    b->setStyleSheet(QStringLiteral("QPushButton { background: #F1F1F1; border: 1px solid #E0E0E0; border-radius: 14px;"
                                    " padding: 5px 12px; color: #424242; }"));
    return b;
}

} // namespace

// m_saran is kept for the suggestion chip and for perbaruiCatatan's comparison.
BukaShiftDialog::BukaShiftDialog(const QString &namaKasir, double saranKasAwal,
                                 const std::optional<QVariantMap> &shiftTerakhir, QWidget *parent)
    : ShiftDialogShell(QStringLiteral("lock_open"), ShiftWarna::hijau(), QStringLiteral("Buka Shift"),
                       QStringLiteral("Kasir: ") + namaKasir, 420, parent),
      m_saran(saranKasAwal)
{
    auto *isi = new QWidget;
    auto *lay = new QVBoxLayout(isi);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);

    // The previous-shift box appears only when a last closed shift was passed in.
    if (shiftTerakhir) {
        auto *box = new QFrame(isi);
        box->setObjectName(QStringLiteral("shiftSebelumnya"));
        box->setStyleSheet(QStringLiteral("QFrame#shiftSebelumnya { background: #E3F2FD; border-radius: 10px; }"));
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(12, 10, 12, 10);
        bl->setSpacing(2);
        auto *cap = new QLabel(QStringLiteral("Shift sebelumnya"), box);
        cap->setStyleSheet(QStringLiteral("font-size: 11px; color: #1565C0; font-weight: 600;"));
        auto *siapa =
            new QLabel(shiftTerakhir->value(QStringLiteral("nama_kasir")).toString() + QStringLiteral(" • ditutup ") +
                           jamPendek(shiftTerakhir->value(QStringLiteral("waktu_tutup"))),
                       box);
        siapa->setStyleSheet(QStringLiteral("font-size: 12px; color: #424242;"));
        auto *sisa =
            new QLabel(QStringLiteral("Sisa di laci: ") +
                           ShiftService::rp(ShiftService::angka(shiftTerakhir->value(QStringLiteral("sisa_laci")))),
                       box);
        sisa->setObjectName(QStringLiteral("sisaSebelumnya"));
        sisa->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #212121;"));
        bl->addWidget(cap);
        bl->addWidget(siapa);
        bl->addWidget(sisa);
        lay->addWidget(box);
    }

    auto *label = new QLabel(QStringLiteral("Kas awal di laci (modal)"), isi);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: #212121;"));
    auto *hint = new QLabel(QStringLiteral("Hitung uang yang ada di laci saat ini."), isi);
    hint->setStyleSheet(QStringLiteral("font-size: 12px; color: #757575;"));
    lay->addWidget(label);
    lay->addWidget(hint);
    m_ctrl = ShiftUi::fieldUang(true);
    m_ctrl->setObjectName(QStringLiteral("kasAwal"));
    // The suggestion is written in thousands format, so with no edit the note stays hidden and
    // Enter accepts the suggestion.
    m_ctrl->setText(RibuanFormatter::tulis(saranKasAwal));
    lay->addWidget(ShiftUi::bingkaiUang(m_ctrl, true, isi));
    m_error = new QLabel(isi);
    m_error->setObjectName(QStringLiteral("kasAwalError"));
    m_error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px;"));
    m_error->setWordWrap(true); // the longest message wraps inside the dialog
    // Kept hidden until setError() receives a non-empty text. error() relies on this visibility.
    m_error->hide();
    lay->addWidget(m_error);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // With no positive suggestion there is nothing to offer, and only the "Laci kosong" chip is
    // shown.
    if (saranKasAwal > 0) {
        auto *saran = chip(QStringLiteral("Sesuai sisa laci (") + ShiftService::rp(saranKasAwal) + QStringLiteral(")"),
                           QStringLiteral("history"), isi);
        saran->setObjectName(QStringLiteral("chipSaran"));
        connect(saran, &QPushButton::clicked, this, [this] {
            m_ctrl->setText(RibuanFormatter::tulis(m_saran));
            setError({});
        });
        chips->addWidget(saran);
    }
    auto *kosong = chip(QStringLiteral("Laci kosong (Rp 0)"), {}, isi);
    kosong->setObjectName(QStringLiteral("chipKosong"));
    connect(kosong, &QPushButton::clicked, this, [this] {
        m_ctrl->setText(QStringLiteral("0"));
        setError({});
    });
    chips->addWidget(kosong);
    chips->addStretch();
    lay->addLayout(chips);

    // This row is shown or hidden only by perbaruiCatatan().
    m_catatan = new QWidget(isi);
    m_catatan->setObjectName(QStringLiteral("catatanBeda"));
    auto *cl = new QHBoxLayout(m_catatan);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(Icons::label(QStringLiteral("info"), ShiftWarna::oranye(), 18, m_catatan), 0, Qt::AlignTop);
    m_catatanTeks = new QLabel(m_catatan);
    m_catatanTeks->setWordWrap(true);
    m_catatanTeks->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ShiftUi::css(ShiftWarna::oranye())));
    cl->addWidget(m_catatanTeks, 1);
    lay->addWidget(m_catatan);
    setIsi(isi);

    // The Batal button is looked up again by this object name just below, so the name and the
    // connect depend on each other.
    tambahAksi(QStringLiteral("Batal"))->setObjectName(QStringLiteral("btnBatal"));
    auto *mulai = tambahAksi(QStringLiteral("Mulai Shift"), QStringLiteral("play_arrow"), ShiftWarna::hijau());
    mulai->setObjectName(QStringLiteral("btnMulai"));
    connect(findChild<QPushButton *>(QStringLiteral("btnBatal")), &QPushButton::clicked, this, &QDialog::reject);
    connect(mulai, &QPushButton::clicked, this, &BukaShiftDialog::buka);
    // Enter in the field runs the same checks as the Mulai Shift button.
    connect(m_ctrl, &QLineEdit::returnPressed, this, &BukaShiftDialog::buka);
    // Every edit clears a shown error and recomputes the difference note.
    connect(m_ctrl, &QLineEdit::textChanged, this, [this] {
        setError({});
        perbaruiCatatan();
    });
    // The note is set once at start, before any edit has fired textChanged.
    perbaruiCatatan();
    // The suggested amount is selected: a count typed over it replaces it.
    QTimer::singleShot(0, m_ctrl, [this] {
        m_ctrl->setFocus();
        m_ctrl->selectAll();
    });
}

QString BukaShiftDialog::error() const
{
    // Returns an empty string while no error is showing, even if an older text is still stored in
    // the label.
    return m_error->isHidden() ? QString() : m_error->text();
}

void BukaShiftDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Example: suggestion 150000 and a typed "145.000" give beda 5000, so the note reads "Berbeda " +
// rp(5000). A gap of 0.5 or less, an empty field or a zero suggestion hides the note.
void BukaShiftDialog::perbaruiCatatan()
{
    const QString t = m_ctrl->text().trimmed();
    const double beda = std::abs(RibuanFormatter::baca(t) - m_saran);
    const bool tampil = m_saran > 0 && !t.isEmpty() && beda > 0.5;
    if (tampil)
        m_catatanTeks->setText(
            QStringLiteral("Berbeda ") + ShiftService::rp(beda) +
            QStringLiteral(" dari sisa laci shift sebelumnya. Perbedaan ini akan dicatat di shift."));
    m_catatan->setVisible(tampil);
}

void BukaShiftDialog::buka()
{
    const QString t = m_ctrl->text().trimmed();
    // An empty field is refused rather than read as 0. The cashier must type 0 deliberately.
    if (t.isEmpty()) {
        setError(QStringLiteral("Isi kas awal (isi 0 jika laci kosong)"));
        return;
    }
    const double kas = RibuanFormatter::baca(t);
    // No drawer holds this much: a count typed after a figure already there, or a key held down.
    if (kas > kBatasKas) {
        setError(QStringLiteral("Kas awal terlalu besar (maksimal ") + ShiftService::rp(kBatasKas) +
                 QStringLiteral("). Periksa lagi hitungan laci."));
        // The too-large amount is selected so the next count typed replaces it.
        m_ctrl->selectAll();
        m_ctrl->setFocus(Qt::OtherFocusReason);
        return;
    }
    // m_hasil is set only here, just before accept().
    m_hasil = kas;
    accept();
}

// The exec() result is ignored. hasil() is empty unless buka() accepted.
std::optional<double> BukaShiftDialog::tanya(const QString &namaKasir, double saranKasAwal,
                                             const std::optional<QVariantMap> &shiftTerakhir, QWidget *parent)
{
    BukaShiftDialog d(namaKasir, saranKasAwal, shiftTerakhir, parent);
    d.exec();
    return d.hasil();
}
