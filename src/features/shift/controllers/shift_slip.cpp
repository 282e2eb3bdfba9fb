// The slip of a closed shift: its entries, the text for sharing and the 57 mm PDF.
#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "core/printing/pdf_roll.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/snackbar.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <cmath>
#include <memory>

namespace {

QString garis()
{
    return QString(34, QLatin1Char('-'));
}

// --- PDF layout, in points (the writer runs at 72 dpi) -----------------------------------

constexpr double kMmPt = 72.0 / 25.4;
// 57 mm less the 1 mm left and 10 mm right margins leaves 46 mm for text, about 130.4 pt (46 × 72
// / 25.4). That is the width lebarIsi() gives to every layout pass.
constexpr double kLebarMm = 57.0; // the slip's roll, whatever width the receipts use
// The top and bottom margins are added to the measured content height in pageSize(). The left
// margin is the translation in paintPage(). The right margin is only taken off the text width.
constexpr double kKiriMm = 1.0, kKananMm = 10.0, kAtasMm = 4.0, kBawahMm = 15.0;

// Measuring and drawing use the same font, and hinting is switched off, so the widths measured for
// the layout are the widths that get drawn.
QFont hurufSlip(double pt, bool tebal)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setBold(tebal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The rectangle is 1e6 pt high so boundingRect can grow freely. TextWordWrap is always added, so
// the height matches how the teks lambda in susunSlip draws the same text.
double tinggiTeks(const QFont &f, QPaintDevice *dev, double lebar, const QString &teks, int flags)
{
    const QFontMetricsF fm(f, dev);
    return fm.boundingRect(QRectF(0, 0, lebar, 1e6), flags | Qt::TextWordWrap, teks).height();
}

// Draws (or only measures, when p is null) the slip from y = 0 and returns its height.
double susunSlip(QPainter *p, QPaintDevice *dev, double lebar, const QList<QPair<QString, QString>> &baris)
{
    double y = 0;
    // When p is null this draws nothing, but every y step below still runs. The measuring pass and
    // the drawing pass therefore end on the same height.
    auto teks = [&](const QRectF &r, const QFont &f, int flags, const QString &t) {
        if (p) {
            p->setFont(f);
            p->drawText(r, flags | Qt::TextWordWrap, t);
        }
    };
    // The band is counted even when only measuring, so the page height includes the rule.
    auto garisTengah = [&] {
        // a 0.5 pt rule centred in a band 16 pt high
        if (p) {
            p->setPen(QPen(Qt::black, 0.5));
            p->drawLine(QPointF(0, y + 8), QPointF(lebar, y + 8));
        }
        y += 16;
    };

    const QFont judul = hurufSlip(12, true);
    const double hJudul = tinggiTeks(judul, dev, lebar, QStringLiteral("TUTUP SHIFT"), Qt::AlignHCenter);
    teks(QRectF(0, y, lebar, hJudul), judul, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("TUTUP SHIFT"));
    y += hJudul + 4;
    garisTengah();

    const QFont label = hurufSlip(8, false);
    const QFont nilai = hurufSlip(8, true);
    const QFontMetricsF fmNilai(nilai, dev);
    for (const auto &[l, v] : baris) {
        // The value keeps its natural width up to 60% of the row; the label wraps in the rest.
        const double lebarNilai = std::min(fmNilai.horizontalAdvance(v) + 1, lebar * 0.6);
        // Example: a value 40 pt wide on the 130.4 pt row gets 41 pt, and the label gets 130.4 −
        // 41 − 4 = 85.4 pt. A value wider than 78.2 pt (60%) is capped and wraps. The label never
        // drops below 10 pt.
        const double lebarLabel = std::max(10.0, lebar - lebarNilai - 4);
        const double hL = tinggiTeks(label, dev, lebarLabel, l, Qt::AlignLeft);
        const double hV = tinggiTeks(nilai, dev, lebarNilai, v, Qt::AlignRight);
        teks(QRectF(0, y, lebarLabel, hL), label, Qt::AlignLeft | Qt::AlignTop, l);
        teks(QRectF(lebar - lebarNilai, y, lebarNilai, hV), nilai, Qt::AlignRight | Qt::AlignTop, v);
        // Label and value are measured separately, so the row takes the taller of the two plus a 2
        // pt gap. A wrapped label never overlaps the next row.
        y += std::max(hL, hV) + 2;
    }
    garisTengah();
    // 14 pt of space between the closing rule and the signature captions.
    y += 14;

    const double hTtd = tinggiTeks(label, dev, lebar, QStringLiteral("Kasir"), Qt::AlignLeft);
    teks(QRectF(0, y, lebar, hTtd), label, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Kasir"));
    // "Kasir" and "Owner" share one full-width rectangle, aligned left and right, so they sit at
    // opposite edges. The height of "Kasir" serves both.
    teks(QRectF(0, y, lebar, hTtd), label, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Owner"));
    // 22 pt of blank space is left for the two signatures above the dotted lines.
    y += hTtd + 22;
    teks(QRectF(0, y, lebar, hTtd), label, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("(.........)"));
    teks(QRectF(0, y, lebar, hTtd), label, Qt::AlignRight | Qt::AlignTop, QStringLiteral("(.........)"));
    y += hTtd;

    // a line break and a full stop leave paper below the signatures
    const QFont akhir = hurufSlip(10, false);
    const QString penutup = QStringLiteral("\n.");
    const double hAkhir = tinggiTeks(akhir, dev, lebar, penutup, Qt::AlignLeft);
    teks(QRectF(0, y, lebar, hAkhir), akhir, Qt::AlignLeft | Qt::AlignTop, penutup);
    // The returned y is the whole content height. The constructor stores it, and pageSize() turns
    // it into millimetres.
    y += hAkhir;
    return y;
}

// The slip as one roll page, exactly as long as its content.
class SlipShift : public PrintDocument {
public:
    // The slip is measured once with a null painter, so the page size is known before painting.
    // m_tinggi reads m_baris, which only works because m_baris is declared first.
    explicit SlipShift(QList<QPair<QString, QString>> baris)
        : m_baris(std::move(baris)), m_tinggi(susunSlip(nullptr, rollMeasureDevice(), lebarIsi(), m_baris))
    {
    }
    QString title() const override { return QStringLiteral("Slip Tutup Shift"); }
    int pageCount() const override { return 1; }
    QPageSize pageSize(int) const override
    {
        // Example: 300 pt of content is 300 / 2.835 ≈ 105.8 mm. Adding 4 mm and 15 mm gives a page
        // 124.8 mm long.
        const double tinggiMm = m_tinggi / kMmPt + kAtasMm + kBawahMm;
        // ExactMatch keeps the custom size instead of letting it snap to a nearby standard page
        // size.
        return QPageSize(QSizeF(kLebarMm, tinggiMm), QPageSize::Millimeter, QStringLiteral("Slip 57mm"),
                         QPageSize::ExactMatch);
    }
    void paintPage(QPainter &p, int) const override
    {
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        // Moves the origin to the top-left margin, because susunSlip always lays out from (0, 0).
        p.translate(kKiriMm * kMmPt, kAtasMm * kMmPt);
        // Same device and width as the measuring pass, so the drawn height equals m_tinggi.
        susunSlip(&p, rollMeasureDevice(), lebarIsi(), m_baris);
        p.restore();
    }

private:
    static double lebarIsi() { return (kLebarMm - kKiriMm - kKananMm) * kMmPt; }

    QList<QPair<QString, QString>> m_baris;
    double m_tinggi;
};

// The sign comes from Money::banding, not from a plain comparison with 0. Example: −2500 gives
// "Kurang " followed by rp(2500).
QString selisihSlip(double selisih)
{
    const int arah = Money::banding(selisih, 0);
    if (arah == 0)
        return QStringLiteral("Pas (Rp 0)");
    if (arah > 0)
        return QStringLiteral("Lebih ") + ShiftService::rp(selisih);
    return QStringLiteral("Kurang ") + ShiftService::rp(-selisih);
}

} // namespace

// Order of entries: identity, the computed rows from barisHitungDariRow, then the counted and
// handed-over figures, and the note last. teksSlip formats entries by matching these label texts.
QList<QPair<QString, QString>> ShiftService::barisSlip(const QVariantMap &row)
{
    auto a = [&row](const char *k) { return angka(row.value(QLatin1String(k))); };
    QList<QPair<QString, QString>> out;
    out.append({QStringLiteral("Kasir"), row.value(QStringLiteral("nama_kasir")).toString()});
    out.append({QStringLiteral("Buka"), jam(row.value(QStringLiteral("waktu_buka")))});
    out.append({QStringLiteral("Tutup"), jam(row.value(QStringLiteral("waktu_tutup")))});
    for (const ShiftBaris &b : barisHitungDariRow(row))
        out.append({b.label, b.nilai});
    out.append({QStringLiteral("Uang fisik di laci"), rp(a("uang_fisik"))});
    out.append({QStringLiteral("Selisih"), selisihSlip(a("selisih"))});
    out.append({QStringLiteral("Diserahkan ke Owner"), rp(a("disetor"))});
    out.append({QStringLiteral("Sisa di laci (kas awal berikutnya)"), rp(a("sisa_laci"))});
    // A note of only spaces is left off the slip.
    const QString catatan = row.value(QStringLiteral("catatan")).toString().trimmed();
    if (!catatan.isEmpty())
        out.append({QStringLiteral("Catatan"), catatan});
    return out;
}

// Each entry's layout is picked by substring tests, first match wins. Labels containing "UANG
// CASH", "Selisih", "Sisa di laci" or "Diserahkan ke Owner" get the value on its own line between
// asterisks. Kasir/Buka/Tutup lines get a person mark. Rows starting with +, - or = are indented.
QString ShiftService::teksSlip(const QVariantMap &row)
{
    const QChar nl = QLatin1Char('\n');
    QString t = QStringLiteral("*LAPORAN TUTUP KASIR (SHIFT)* 💼") + nl + garis() + nl;
    for (const auto &[label, nilai] : barisSlip(row)) {
        auto ada = [&label](const char *s) { return label.contains(QLatin1String(s)); };
        if (ada("UANG CASH") || ada("Selisih") || ada("Sisa di laci") || ada("Diserahkan ke Owner"))
            t += label + QStringLiteral(" :") + nl + QLatin1Char('*') + nilai + QLatin1Char('*') + nl + nl;
        else if (ada("Kasir") || ada("Buka") || ada("Tutup"))
            t += QStringLiteral("👤 ") + label + QStringLiteral(" : ") + nilai + nl;
        else if (label.startsWith(QLatin1Char('+')) || label.startsWith(QLatin1Char('-')) ||
                 label.startsWith(QLatin1Char('=')))
            t += QStringLiteral("  ") + label + QStringLiteral(" : ") + nilai + nl;
        else
            t += label + QStringLiteral(" : ") + nilai + nl;
    }
    t += garis() + nl + QStringLiteral("_Digenerate oleh aplikasi Tendrel_");
    return t;
}

QByteArray ShiftService::pdfSlip(const QVariantMap &row)
{
    // A temporary SlipShift is built and measured just to produce the PDF bytes.
    return SlipShift(barisSlip(row)).bytes();
}

void ShiftService::cetakSlipDesktop(const QVariantMap &row)
{
    // The slip is held by pointer so it can be built inside the try and printed after it.
    std::unique_ptr<SlipShift> slip;
    try {
        // Only building the entries and measuring the slip are guarded here. On failure a red
        // snackbar shows the error for 3 s and nothing is printed.
        slip = std::make_unique<SlipShift>(barisSlip(row));
    } catch (const std::exception &e) {
        Snackbar::show(SnackMessage{QStringLiteral("Gagal Cetak"),
                                    QStringLiteral("Error: ") + QString::fromUtf8(e.what()),
                                    Tone::Red,
                                    3000,
                                    Qt::white,
                                    {}});
        return;
    }
    DesktopPrintHelper::cetak(*slip);
}
